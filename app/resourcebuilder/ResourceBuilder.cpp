// Builds the generated part of the application's resource set:
//   ResourceBuilder OUTDIR GUIDE.md...
// sets each Markdown guide as "<name>.pdf" in OUTDIR (QTextDocument's
// Markdown reader, A4 pages through QPdfWriter) and draws the folder-tree
// icons there as 64 x 64 PNG files (the application scales them).
// Exit status 0 when everything was written, 1 otherwise, with a line naming
// the file on standard error.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>
#include <functional>

namespace {

bool fail(const QString& what) {
    std::fprintf(stderr, "ResourceBuilder: %s\n", what.toLocal8Bit().constData());
    return false;
}

bool writeGuide(const QString& markdownPath, const QDir& out) {
    QFile file(markdownPath);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(markdownPath));
    const QString target = out.filePath(QFileInfo(markdownPath).completeBaseName() + QStringLiteral(".pdf"));

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(file.readAll()));

    QPdfWriter writer(target);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(QFileInfo(markdownPath).completeBaseName());
    writer.setCreator(QStringLiteral("Brindlemark"));
    document.print(&writer);
    if (!QFileInfo(target).isFile() || QFileInfo(target).size() == 0)
        return fail(QStringLiteral("cannot write %1").arg(target));
    return true;
}

using Drawing = std::function<void(QPainter&)>;

bool writeIcon(const QDir& out, const QString& name, const Drawing& draw) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    const QString target = out.filePath(name + QStringLiteral(".png"));
    if (!image.save(target, "PNG")) return fail(QStringLiteral("cannot write %1").arg(target));
    return true;
}

void drawFolder(QPainter& p, const QColor& body, const QColor& tab) {
    QPainterPath back;
    back.moveTo(4, 14);
    back.lineTo(24, 14);
    back.lineTo(29, 19);
    back.lineTo(60, 19);
    back.lineTo(60, 54);
    back.lineTo(4, 54);
    back.closeSubpath();
    p.setPen(QPen(tab.darker(130), 2));
    p.setBrush(tab);
    p.drawPath(back);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 24, 56, 30), 3, 3);
}

void drawMailFolder(QPainter& p) {
    drawFolder(p, QColor(0x5b, 0x9b, 0xd5), QColor(0x41, 0x7f, 0xb8));
    // An envelope on the folder.
    p.setPen(QPen(QColor(0x2f, 0x55, 0x7a), 2));
    p.setBrush(Qt::white);
    const QRectF envelope(18, 30, 28, 18);
    p.drawRect(envelope);
    p.drawLine(envelope.topLeft(), QPointF(envelope.center().x(), envelope.top() + 10));
    p.drawLine(envelope.topRight(), QPointF(envelope.center().x(), envelope.top() + 10));
}

void drawContainer(QPainter& p) { drawFolder(p, QColor(0xe8, 0xc1, 0x6a), QColor(0xd1, 0xa5, 0x48)); }

void drawCalendar(QPainter& p) {
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 10, 48, 46), 4, 4);
    p.setBrush(QColor(0xd9, 0x4a, 0x3d));
    p.drawRoundedRect(QRectF(8, 10, 48, 13), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x90, 0x90, 0x90));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(14 + col * 10, 28 + row * 8, 6, 5));
}

void drawContact(QPainter& p) {
    p.setPen(QPen(QColor(0x5a, 0x5a, 0x5a), 2));
    p.setBrush(QColor(0xf3, 0xf0, 0xe8));
    p.drawRoundedRect(QRectF(6, 10, 52, 44), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4f, 0x7d, 0x5c));
    p.drawEllipse(QPointF(24, 27), 7, 7);
    QPainterPath shoulders;
    shoulders.moveTo(12, 48);
    shoulders.cubicTo(12, 36, 36, 36, 36, 48);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(QColor(0xa0, 0xa0, 0xa0));
    p.drawRect(QRectF(40, 22, 12, 3));
    p.drawRect(QRectF(40, 30, 12, 3));
    p.drawRect(QRectF(40, 38, 9, 3));
}

void drawStore(QPainter& p) {
    const QColor side(0x6b, 0x73, 0x80), top(0x9a, 0xa3, 0xb0);
    p.setPen(QPen(side.darker(140), 2));
    p.setBrush(side);
    p.drawRect(QRectF(10, 16, 44, 34));
    p.drawEllipse(QRectF(10, 42, 44, 14));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(11, 16, 42, 33));
    p.setPen(QPen(side.darker(140), 2));
    p.setBrush(top);
    p.drawEllipse(QRectF(10, 9, 44, 14));
    p.setPen(QPen(top, 2));
    p.drawArc(QRectF(10, 24, 44, 14), 180 * 16, 180 * 16);
}

void drawClose(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 21), QPointF(43, 43));
    p.drawLine(QPointF(43, 21), QPointF(21, 43));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        fail(QStringLiteral("usage: ResourceBuilder OUTDIR GUIDE.md..."));
        return 1;
    }
    QDir out(args[1]);
    if (!out.mkpath(QStringLiteral("."))) return fail(QStringLiteral("cannot make %1").arg(args[1])) ? 0 : 1;

    bool ok = true;
    for (qsizetype i = 2; i < args.size(); ++i)
        ok = writeGuide(args[i], out) && ok;
    ok = writeIcon(out, QStringLiteral("Folder"), drawMailFolder) && ok;
    ok = writeIcon(out, QStringLiteral("AssetFolder"), drawContainer) && ok;
    ok = writeIcon(out, QStringLiteral("Calendar"), drawCalendar) && ok;
    ok = writeIcon(out, QStringLiteral("Contact"), drawContact) && ok;
    ok = writeIcon(out, QStringLiteral("Store"), drawStore) && ok;
    ok = writeIcon(out, QStringLiteral("Close"), drawClose) && ok;
    return ok ? 0 : 1;
}
