#pragma once

// The cell of the folder outline's name column: a check box, the folder's
// icon and its caption in one row, where a click on any of the three toggles
// the box. The geometry and the hit test are plain functions of the row's
// frame so that they can be checked without drawing.
//
// Layout in a frame of height h, cut from the left edge: the check-box square
// (h wide) and a 2-point gap when the box is drawn, the icon square (h wide)
// and a 4-point gap, the title area (what remains minus 40), and 40 points at
// the right end. Images are drawn at their own size, centred in their square.

#include "app/tree/TreeNode.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

#include <optional>

namespace brindlemark::app {

// Model roles the tree cells read besides Qt's own.
inline constexpr int CaptionRole = Qt::UserRole + 1;  // AttributedCaption

// Outcome of a cell's hit test, as a bit set.
enum CellHit : int {
    CellHitNone = 0,
    CellHitContentArea = 1,    // on the cell's content (an image)
    CellHitTrackableArea = 4,  // a click there toggles the cell
};

struct CheckBoxCellLayout {
    QRectF checkbox;  // empty when the box is not drawn
    QRectF icon;
    QRectF title;
    QRectF rest;  // the area right of the title: 40 points, or 24 without a box
};

// `size` centred in `area`, offset by half the difference in each direction.
QRectF centredIn(const QRectF& area, const QSizeF& size);

// A copy of the image with its painted pixels darkened (black at alpha 0.2
// over them, transparent pixels left so); a null image for a null image.
QImage highlightedImageForImage(const QImage& image);

class CheckBoxWithImageCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr qreal CheckboxGap = 2.0;
    static constexpr qreal IconGap = 4.0;
    static constexpr qreal RightAreaWidth = 40.0;
    static constexpr qreal NoBoxHitSquare = 24.0;
    static constexpr qreal CloseImageSize = 20.0;

    explicit CheckBoxWithImageCell(QObject* parent = nullptr);

    bool drawCheckbox() const { return m_drawCheckbox; }
    void setDrawCheckbox(bool draw) { m_drawCheckbox = draw; }

    static CheckBoxCellLayout layoutForFrame(const QRectF& frame, bool drawCheckbox);
    // With the box: inside the bounding rectangle of the drawn icon, the drawn
    // box and the caption (at the title area's origin, its size cut to the
    // title area) is CellHitTrackableArea; elsewhere no answer, and the view
    // handles the click as on any row. Without the box: the 24-point square
    // right of the title area is CellHitTrackableArea, elsewhere CellHitNone.
    static std::optional<int> hitTest(const QPointF& point, const QRectF& frame, bool drawCheckbox,
                                      const QSizeF& iconSize, const QSizeF& checkboxSize, const QSizeF& captionSize);
    // The caption cut at its end so that it fits `width`: runs that fit stay
    // whole, the run that does not fit ends in an ellipsis, later runs go.
    static AttributedCaption elideCaption(const AttributedCaption& caption, const QFont& font, qreal width);
    static qreal captionWidth(const AttributedCaption& caption, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // A click on the hit area, or Space on the row: the row's box toggles.
    void checkBoxClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QSizeF checkboxSize(const QWidget* widget) const;
    QImage checkboxImage(bool ticked, const QWidget* widget) const;
    QSizeF captionSizeFor(const QStyleOptionViewItem& option, const QModelIndex& index, const QRectF& title) const;

    bool m_drawCheckbox = true;
};

}  // namespace brindlemark::app
