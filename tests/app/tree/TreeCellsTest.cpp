/*
 * Checks the geometry and paint helpers of the two tree cells: CheckBoxWithImageCell's layout, hit
 * testing, caption eliding, image darkening and count colouring, and ImageAndTextCell's image and
 * title placement. Most tests call static functions with fixed frames and sizes and compare exact
 * rectangles or hit results, so a changed margin or gap shows up as a numeric mismatch. One test
 * paints a real row from a model index into an image and counts pixels by exact colour. Fonts and
 * palettes come from QApplication.
 */
#include "app/tree/CheckBoxWithImageCell.h"
#include "app/tree/ImageAndTextCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>

#include <gtest/gtest.h>

using namespace brindlemark::app;

namespace {

// One row of the layout table: the frame height, whether a box is drawn, and the four rectangles
// layoutForFrame should return.
struct LayoutCase {
    qreal height;
    bool drawCheckbox;
    QRectF checkbox, icon, title, rest;
};

TEST(CheckBoxWithImageCell, LaysOutBoxIconTitleAndRightAreaFromTheRowHeight) {
    // The frame always starts at (10, 5) and is 300 wide, and each square's side equals the row
    // height. At height 22 with a box: box 10..32, icon from 34 after a 2 gap, title from 34 + 22
    // + 4 = 60 to 270, leaving a 40 wide right area up to 310. Without a box the icon takes x 10,
    // the title starts at 36, and the right area is only 24 wide.
    const LayoutCase cases[] = {
        {22, true, {10, 5, 22, 22}, {34, 5, 22, 22}, {60, 5, 210, 22}, {270, 5, 40, 22}},
        {30, true, {10, 5, 30, 30}, {42, 5, 30, 30}, {76, 5, 194, 30}, {270, 5, 40, 30}},
        {36, true, {10, 5, 36, 36}, {48, 5, 36, 36}, {88, 5, 182, 36}, {270, 5, 40, 36}},
        {22, false, {}, {10, 5, 22, 22}, {36, 5, 234, 22}, {270, 5, 24, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " box " << c.drawCheckbox);
        const auto layout = CheckBoxWithImageCell::layoutForFrame(QRectF(10, 5, 300, c.height), c.drawCheckbox);
        EXPECT_EQ(layout.checkbox, c.checkbox);
        EXPECT_EQ(layout.icon, c.icon);
        EXPECT_EQ(layout.title, c.title);
        EXPECT_EQ(layout.rest, c.rest);
    }
}

TEST(CheckBoxWithImageCell, TitleAreaNeverGoesNegativeInANarrowColumn) {
    // A 50 wide frame at height 22 is used up by the box and icon squares, so the title width must
    // clamp at zero instead of going negative.
    const auto layout = CheckBoxWithImageCell::layoutForFrame(QRectF(0, 0, 50, 22), true);
    EXPECT_EQ(layout.title.width(), 0);
}

// A point to hit-test and the expected answer; nullopt means no hit at all, which is not the same
// as an explicit CellHitNone.
struct HitCase {
    const char* what;
    qreal height;
    bool drawCheckbox;
    QPointF point;
    std::optional<int> hit;
};

TEST(CheckBoxWithImageCell, AClickOnTheBoxTheIconOrTheCaptionToggles) {
    // Frame (10, 5, 300, h); icon 18 x 18, box 13 x 13, caption 100 x 16 wide.
    // At h 22: box drawn at (14.5, 9.5), icon at (36, 7), caption from x 60 to 160.
    const HitCase cases[] = {
        {"box", 22, true, {20, 16}, CellHitTrackableArea},
        {"icon", 22, true, {40, 16}, CellHitTrackableArea},
        {"caption", 22, true, {100, 10}, CellHitTrackableArea},
        {"gap between box and icon", 22, true, {33, 16}, CellHitTrackableArea},
        {"right of the caption", 22, true, {200, 16}, std::nullopt},
        {"right area", 22, true, {290, 16}, std::nullopt},
        {"box square outside the drawn box", 22, true, {11, 16}, std::nullopt},
        {"caption at h 36", 36, true, {130, 10}, CellHitTrackableArea},
        {"below the caption at h 36", 36, true, {150, 38}, std::nullopt},
        {"no box: inside the square", 22, false, {280, 16}, CellHitTrackableArea},
        {"no box: on the caption", 22, false, {100, 10}, CellHitNone},
        {"no box: right of the square", 22, false, {300, 16}, CellHitNone},
        {"no box: square moved down at h 36", 36, false, {285, 12}, CellHitTrackableArea},
        {"no box: above the square at h 36", 36, false, {285, 8}, CellHitNone},
    };
    // With a box, misses come back as nullopt, and the gap between box and icon still hits. Inside
    // the box square, only the drawn 13 x 13 box counts, so x 11 (the box starts at 14.5) misses.
    // Without a box, only the square in the right area is tracked, the caption no longer hits, and
    // every miss is CellHitNone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckBoxWithImageCell::hitTest(c.point, QRectF(10, 5, 300, c.height), c.drawCheckbox, QSizeF(18, 18),
                                                 QSizeF(13, 13), QSizeF(100, 16)),
                  c.hit);
    }
}

TEST(CheckBoxWithImageCell, ACaptionWiderThanTheTitleAreaIsCutAtItsEnd) {
    const QFont font = QApplication::font();
    // A plain name followed by a bold count in the folder count colour, so that eliding has to
    // handle two segments with different attributes.
    const AttributedCaption caption{{QStringLiteral("A mailbox with a rather long name"), false, {}},
                                    {QStringLiteral(" [12345]"), true, folderCountColour()}};
    // Measures all segments together in the given font; this is the width at which nothing needs
    // cutting.
    const qreal full = CheckBoxWithImageCell::captionWidth(caption, font);

    // Exactly the full width is enough room, so the caption comes back unchanged, with no
    // ellipsis.
    EXPECT_EQ(CheckBoxWithImageCell::elideCaption(caption, font, full), caption);

    QFont bold = font;
    bold.setBold(true);
    // Widths from one point short down to 20 cover cuts inside the count and deep into the name.
    // At each width the result must fit, its last segment must end in U+2026, and the first
    // segment must be a prefix of the name plus the ellipsis, or the whole name.
    for (qreal width : {full - 1, full * 0.75, full * 0.3, 20.0}) {
        SCOPED_TRACE(width);
        const auto cut = CheckBoxWithImageCell::elideCaption(caption, font, width);
        ASSERT_FALSE(cut.empty());
        EXPECT_LE(CheckBoxWithImageCell::captionWidth(cut, font), width);
        EXPECT_TRUE(cut.back().text.endsWith(QChar(0x2026))) << cut.back().text.toStdString();
        EXPECT_TRUE(caption[0].text.startsWith(cut[0].text.chopped(1)) || cut[0] == caption[0]);
    }
    // When the name fits but the count does not, the name stays whole and the count is cut.
    const qreal nameWidth = QFontMetricsF(font).horizontalAdvance(caption[0].text);
    // The width is the name's width plus 80 percent of what the count needs; with a name of 200
    // and a full width of 260, that gives 248.
    const auto countCut = CheckBoxWithImageCell::elideCaption(caption, font, nameWidth + (full - nameWidth) * 0.8);
    ASSERT_EQ(countCut.size(), 2u);
    EXPECT_EQ(countCut[0], caption[0]);
    // The cut count keeps its bold flag instead of turning into a plain segment.
    EXPECT_TRUE(countCut[1].bold);
}

TEST(CheckBoxWithImageCell, HighlightDarkensPaintedPixelsOnly) {
    // A 4 x 2 image whose left two columns are opaque white and whose right two are transparent.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y) {
        image.setPixelColor(0, y, Qt::white);
        image.setPixelColor(1, y, Qt::white);
    }
    const QImage dark = highlightedImageForImage(image);
    ASSERT_EQ(dark.size(), image.size());
    const QColor painted = dark.pixelColor(0, 0);
    EXPECT_EQ(painted.alpha(), 255);
    // White comes out near 204 in red, about 80 percent of 255, and stays fully opaque;
    // transparent pixels keep alpha 0, and a null image maps to a null image.
    EXPECT_NEAR(painted.red(), 204, 1);
    EXPECT_EQ(dark.pixelColor(3, 1).alpha(), 0);
    EXPECT_TRUE(highlightedImageForImage(QImage()).isNull());
}

// Counts the pixels of `image` inside `area` that have exactly the colour `colour`.
int pixelsOfColour(const QImage& image, const QRect& area, const QColor& colour) {
    // Compares rgb() only, so alpha is ignored; QRect's bottom and right are inclusive, hence the
    // <= bounds.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return count;
}

TEST(CheckBoxWithImageCell, TheCountTakesTheHighlightedTextColourOnASelectedRowOnly) {
    // A row of a folder and its count, drawn as the outline draws it, once
    // plain and once selected, with colours no style would choose by itself.
    const QColor text(10, 10, 10), highlight(200, 30, 30), highlightedText(0, 255, 0);
    // Both the Active and Inactive groups get the same colours, so the result does not depend on
    // which group the cell reads.
    QPalette palette = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
    }
    QFont font = QApplication::font();
    // A fixed pixel size keeps glyph areas independent of the platform's default font size.
    font.setPixelSize(20);
    const AttributedCaption caption{{QStringLiteral("Inbox"), false, {}},
                                    {QStringLiteral(" [8888]"), true, folderCountColour()}};
    QStandardItemModel model;
    auto* item = new QStandardItem;
    // The caption is stored under CaptionRole and the item is checkable and checked, so the row
    // has a box as well as a name and count.
    item->setData(QVariant::fromValue(caption), CaptionRole);
    item->setCheckable(true);
    item->setCheckState(Qt::Checked);
    model.appendRow(item);

    CheckBoxWithImageCell cell;
    const QRect frame(0, 0, 400, 30);
    const CheckBoxCellLayout layout = CheckBoxWithImageCell::layoutForFrame(QRectF(frame), true);
    const qreal nameWidth = QFontMetricsF(font).horizontalAdvance(caption[0].text);
    // The scanned area starts one point past the end of the name inside the title area, so it
    // holds only count glyphs; toAlignedRect rounds outward to whole pixels.
    const QRect countArea = layout.title.adjusted(nameWidth + 1, 0, 0, 0).toAlignedRect();
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "plain");
        QStyleOptionViewItem option;
        option.rect = frame;
        option.palette = palette;
        option.font = font;
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected) option.state |= QStyle::State_Selected;
        QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.paint(&painter, option, model.index(0, 0));
        painter.end();

        // Exact-colour counts: a plain row must show the count colour and no HighlightedText, and
        // a selected row the opposite.
        const int countColoured = pixelsOfColour(image, countArea, folderCountColour());
        const int highlightColoured = pixelsOfColour(image, countArea, highlightedText);
        if (selected) {
            EXPECT_EQ(countColoured, 0) << "the count's own colour on the selection";
            EXPECT_GT(highlightColoured, 10);
        } else {
            EXPECT_GT(countColoured, 10);
            EXPECT_EQ(highlightColoured, 0);
        }
    }
}

TEST(ImageAndTextCell, PlacesTheImageBeforeTheTextAndHitsOnIt) {
    const QRectF bounds(0, 0, 200, 22);
    const QSizeF image(16, 16);
    // The image is inset 3 from the left and centred vertically, (22 - 16) / 2 = 3; the title
    // starts right after it at 3 + 16 = 19 and runs to the right edge, 181 wide.
    EXPECT_EQ(ImageAndTextCell::imageRectForBounds(bounds, image), QRectF(3, 3, 16, 16));
    EXPECT_EQ(ImageAndTextCell::titleRectForBounds(bounds, image), QRectF(19, 0, 181, 22));
    // The width is text 50 + image 16 + inset 3 = 69; the height comes from the text alone.
    EXPECT_EQ(ImageAndTextCell::cellSize(QSizeF(50, 16), image), QSizeF(69, 16));
    EXPECT_EQ(ImageAndTextCell::hitTest({5, 5}, bounds, image), CellHitContentArea);
    EXPECT_EQ(ImageAndTextCell::hitTest({50, 5}, bounds, image), std::nullopt);
    // The hit square stands at the frame's top, not where the image is centred.
    EXPECT_EQ(ImageAndTextCell::hitTest({5, 15}, bounds, image), CellHitContentArea);
    // The image is drawn from y 3 to 19, so y 17 lies on it, yet the point misses because the 16
    // high hit square begins at y 0.
    EXPECT_EQ(ImageAndTextCell::hitTest({5, 17}, bounds, image), std::nullopt);
}

TEST(ImageAndTextCell, WithoutAnImageHasZeroRectanglesAndIsThreePointsWiderThanItsText) {
    const QRectF bounds(0, 0, 200, 22);
    // An empty image size gives null rectangles, not a title spanning the frame, and nothing can
    // be hit.
    EXPECT_EQ(ImageAndTextCell::imageRectForBounds(bounds, QSizeF()), QRectF());
    EXPECT_EQ(ImageAndTextCell::titleRectForBounds(bounds, QSizeF()), QRectF());
    // Only the 3 point inset is added: 50 + 3 = 53.
    EXPECT_EQ(ImageAndTextCell::cellSize(QSizeF(50, 16), QSizeF()), QSizeF(53, 16));
    EXPECT_EQ(ImageAndTextCell::hitTest({5, 5}, bounds, QSizeF()), std::nullopt);
}

}  // namespace
