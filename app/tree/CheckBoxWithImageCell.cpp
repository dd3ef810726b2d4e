#include "app/tree/CheckBoxWithImageCell.h"

#include "app/tree/TreeImages.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace brindlemark::app {

QRectF centredIn(const QRectF& area, const QSizeF& size) {
    return QRectF(area.x() + (area.width() - size.width()) * 0.5, area.y() + (area.height() - size.height()) * 0.5,
                  size.width(), size.height());
}

QImage highlightedImageForImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), QColor(0, 0, 0, 51));
    painter.end();
    return result;
}

namespace {

QFont runFont(const QFont& font, const CaptionRun& run) {
    QFont f = font;
    f.setBold(run.bold);
    return f;
}

QSizeF imageSize(const QPixmap& pixmap) { return pixmap.isNull() ? QSizeF() : pixmap.deviceIndependentSize(); }

}  // namespace

CheckBoxWithImageCell::CheckBoxWithImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

CheckBoxCellLayout CheckBoxWithImageCell::layoutForFrame(const QRectF& frame, bool drawCheckbox) {
    const qreal h = frame.height();
    CheckBoxCellLayout layout;
    qreal x = frame.x();
    if (drawCheckbox) {
        layout.checkbox = QRectF(x, frame.y(), h, h);
        x += h + CheckboxGap;
    }
    layout.icon = QRectF(x, frame.y(), h, h);
    x += h + IconGap;
    const qreal titleWidth = std::max<qreal>(0.0, frame.right() - x - RightAreaWidth);
    layout.title = QRectF(x, frame.y(), titleWidth, h);
    x += titleWidth;
    layout.rest = QRectF(x, frame.y(), drawCheckbox ? RightAreaWidth : NoBoxHitSquare, h);
    return layout;
}

std::optional<int> CheckBoxWithImageCell::hitTest(const QPointF& point, const QRectF& frame, bool drawCheckbox,
                                                  const QSizeF& iconSize, const QSizeF& checkboxSize,
                                                  const QSizeF& captionSize) {
    const CheckBoxCellLayout layout = layoutForFrame(frame, drawCheckbox);
    if (!drawCheckbox) {
        const qreal offset = (frame.height() - NoBoxHitSquare) * 0.5;
        const QRectF square(layout.rest.x() + offset, layout.rest.y() + offset, NoBoxHitSquare, NoBoxHitSquare);
        return square.contains(point) ? CellHitTrackableArea : CellHitNone;
    }
    QRectF area;
    if (!iconSize.isEmpty()) {
        area = area.united(centredIn(layout.icon, iconSize));
    }
    if (!checkboxSize.isEmpty()) {
        area = area.united(centredIn(layout.checkbox, checkboxSize));
    }
    const QSizeF caption(std::min(captionSize.width(), layout.title.width()),
                         std::min(captionSize.height(), layout.title.height()));
    if (!caption.isEmpty()) {
        area = area.united(QRectF(layout.title.topLeft(), caption));
    }
    if (area.contains(point)) {
        return CellHitTrackableArea;
    }
    return std::nullopt;
}

qreal CheckBoxWithImageCell::captionWidth(const AttributedCaption& caption, const QFont& font) {
    qreal width = 0;
    for (const CaptionRun& run : caption) {
        width += QFontMetricsF(runFont(font, run)).horizontalAdvance(run.text);
    }
    return width;
}

AttributedCaption CheckBoxWithImageCell::elideCaption(const AttributedCaption& caption, const QFont& font,
                                                      qreal width) {
    if (captionWidth(caption, font) <= width) {
        return caption;
    }
    QFont bold = font;
    bold.setBold(true);
    const QString ellipsis(QChar(0x2026));
    const qreal ellipsisWidth =
        std::max(QFontMetricsF(font).horizontalAdvance(ellipsis), QFontMetricsF(bold).horizontalAdvance(ellipsis));
    AttributedCaption result;
    qreal used = 0;
    for (const CaptionRun& run : caption) {
        const QFontMetricsF metrics(runFont(font, run));
        const qreal runWidth = metrics.horizontalAdvance(run.text);
        if (used + runWidth + ellipsisWidth <= width) {
            result.push_back(run);
            used += runWidth;
            continue;
        }
        CaptionRun cut = run;
        cut.text = metrics.elidedText(run.text, Qt::ElideRight, std::max<qreal>(0.0, width - used));
        if (!cut.text.isEmpty()) {
            result.push_back(cut);
        }
        break;
    }
    return result;
}

QSizeF CheckBoxWithImageCell::checkboxSize(const QWidget* widget) const {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return QSizeF(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                  style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
}

QImage CheckBoxWithImageCell::checkboxImage(bool ticked, const QWidget* widget) const {
    const QSizeF size = checkboxSize(widget);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOptionButton box;
    box.rect = QRect(QPoint(0, 0), size.toSize());
    box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    QPainter painter(&image);
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, widget);
    painter.end();
    return image;
}

QSizeF CheckBoxWithImageCell::captionSizeFor(const QStyleOptionViewItem& option, const QModelIndex& index,
                                             const QRectF& title) const {
    const auto caption = index.data(CaptionRole).value<AttributedCaption>();
    const qreal width = std::min(captionWidth(caption, option.font), title.width());
    return QSizeF(width, QFontMetricsF(option.font).height());
}

void CheckBoxWithImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool highlighted = opt.state & QStyle::State_Selected;
    const CheckBoxCellLayout layout = layoutForFrame(QRectF(opt.rect), m_drawCheckbox);
    painter->save();

    const auto icon = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull()) {
        painter->drawPixmap(centredIn(layout.icon, imageSize(icon)).topLeft(), icon);
    }
    if (m_drawCheckbox) {
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QImage box = checkboxImage(ticked, widget);
        if (highlighted) {
            box = highlightedImageForImage(box);
        }
        painter->drawImage(centredIn(layout.checkbox, box.deviceIndependentSize()).topLeft(), box);
    } else {
        const QPixmap close = treeImage("Close", static_cast<int>(CloseImageSize));
        if (!close.isNull()) {
            const QRectF area(layout.rest.x(), layout.rest.y(), RightAreaWidth, layout.rest.height());
            QImage image = close.toImage();
            if (highlighted) {
                image = highlightedImageForImage(image);
            }
            painter->drawImage(centredIn(area, image.deviceIndependentSize()).topLeft(), image);
        }
    }

    // Engine text is drawn as plain text, run by run.
    const auto caption =
        elideCaption(index.data(CaptionRole).value<AttributedCaption>(), opt.font, layout.title.width());
    // On a selected row every run, the count too, takes the highlighted-text
    // colour: a run's own colour is chosen for the plain background.
    const QColor textColour = opt.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    qreal x = layout.title.x();
    for (const CaptionRun& run : caption) {
        const QFont font = runFont(opt.font, run);
        painter->setFont(font);
        painter->setPen(run.colour.isValid() && !highlighted ? run.colour : textColour);
        const qreal width = QFontMetricsF(font).horizontalAdvance(run.text);
        painter->drawText(QRectF(x, layout.title.y(), width + 1, layout.title.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
        x += width;
    }
    painter->restore();
}

QSize CheckBoxWithImageCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant hint = index.data(Qt::SizeHintRole);
    const qreal h = hint.isValid() ? hint.toSize().height() : QFontMetricsF(option.font).height() + 4;
    const qreal boxes = (m_drawCheckbox ? h + CheckboxGap : 0.0) + h + IconGap;
    const qreal text = captionWidth(index.data(CaptionRole).value<AttributedCaption>(), option.font);
    return QSize(static_cast<int>(std::ceil(boxes + text + RightAreaWidth)), static_cast<int>(h));
}

bool CheckBoxWithImageCell::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        const CheckBoxCellLayout layout = layoutForFrame(QRectF(option.rect), m_drawCheckbox);
        const auto icon = index.data(Qt::DecorationRole).value<QPixmap>();
        const auto hit = hitTest(mouse->position(), QRectF(option.rect), m_drawCheckbox, imageSize(icon),
                                 m_drawCheckbox ? checkboxSize(option.widget) : QSizeF(),
                                 captionSizeFor(option, index, layout.title));
        if (!hit || !(*hit & CellHitTrackableArea)) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            emit checkBoxClicked(index, mouse->modifiers());
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) {
            return false;
        }
        emit checkBoxClicked(index, key->modifiers());
        return true;
    }
    default:
        return false;
    }
}

}  // namespace brindlemark::app
