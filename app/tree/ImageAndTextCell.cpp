#include "app/tree/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace brindlemark::app {

namespace {

constexpr qreal ImageInset = 3.0;
constexpr qreal DrawnStrip = 8.0;
constexpr qreal TextDrop = 2.2;

QSizeF decorationSize(const QModelIndex& index) {
    const auto pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    return pixmap.isNull() ? QSizeF() : pixmap.deviceIndependentSize();
}

}  // namespace

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRectF ImageAndTextCell::imageRectForBounds(const QRectF& bounds, const QSizeF& imageSize) {
    if (imageSize.isEmpty()) {
        return {};
    }
    return QRectF(bounds.x() + ImageInset, bounds.y() + std::ceil((bounds.height() - imageSize.height()) * 0.5),
                  imageSize.width(), imageSize.height());
}

QRectF ImageAndTextCell::titleRectForBounds(const QRectF& bounds, const QSizeF& imageSize) {
    if (imageSize.isEmpty()) {
        return {};
    }
    const qreal cut = imageSize.width() + ImageInset;
    return bounds.adjusted(cut, 0, 0, 0);
}

QSizeF ImageAndTextCell::cellSize(const QSizeF& textSize, const QSizeF& imageSize) {
    const qreal w = imageSize.isEmpty() ? 0.0 : imageSize.width();
    return QSizeF(textSize.width() + w + ImageInset, textSize.height());
}

std::optional<int> ImageAndTextCell::hitTest(const QPointF& point, const QRectF& frame, const QSizeF& imageSize) {
    if (!imageSize.isEmpty() && QRectF(frame.topLeft() + QPointF(ImageInset, 0), imageSize).contains(point)) {
        return CellHitContentArea;
    }
    return std::nullopt;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QSizeF image = decorationSize(index);
    QRectF frame(opt.rect);
    if (!image.isEmpty()) {
        const QRectF strip(frame.x(), frame.y(), image.width() + DrawnStrip, frame.height());
        frame.setLeft(strip.right());
        if (opt.backgroundBrush.style() != Qt::NoBrush) {
            painter->fillRect(strip, opt.backgroundBrush);
        }
        const auto pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
        painter->drawPixmap(
            QPointF(strip.x() + ImageInset, strip.y() + std::ceil((strip.height() - image.height()) * 0.5)), pixmap);
    }
    opt.rect = frame.translated(0, TextDrop).toRect();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize text = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    return cellSize(QSizeF(text), decorationSize(index)).toSize();
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    const QSizeF image = decorationSize(index);
    const qreal w = image.isEmpty() ? 0.0 : image.width();
    opt.rect.setLeft(opt.rect.left() + static_cast<int>(std::ceil(w + ImageInset)));
    QStyledItemDelegate::updateEditorGeometry(editor, opt, index);
}

}  // namespace brindlemark::app
