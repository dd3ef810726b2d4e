#pragma once

#include "app/tree/CheckBoxWithImageCell.h"

#include <QStyledItemDelegate>

#include <optional>

namespace brindlemark::app {

// A text cell with an image at its left, for plain lists. With an image of
// width w: the image 3 points in, the text after w + 3.
class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImageAndTextCell(QObject* parent = nullptr);

    // Zero rectangles without an image.
    static QRectF imageRectForBounds(const QRectF& bounds, const QSizeF& imageSize);
    static QRectF titleRectForBounds(const QRectF& bounds, const QSizeF& imageSize);
    // The text's size widened by w + 3 (by 3 without an image).
    static QSizeF cellSize(const QSizeF& textSize, const QSizeF& imageSize);
    // On the image: CellHitContentArea; elsewhere no answer (the view decides).
    static std::optional<int> hitTest(const QPointF& point, const QRectF& frame, const QSizeF& imageSize);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

}  // namespace brindlemark::app
