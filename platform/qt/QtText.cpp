// Text: our strings and fonts as Qt's, measured and drawn into our pictures.
#include "platform/qt/QtImpl.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Our texts are UTF-8; bytes that are not are taken as Latin-1, as files from older
// systems hold them.
QString toQString(const std::string& s) {
    QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (q.contains(QChar::ReplacementCharacter) && s.find("\xEF\xBF\xBD") == std::string::npos)
        q = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    return q;
}

namespace {

QFont toQFont(const Font& font) {
    // The program's fonts are Windows faces; one free sans face metric-compatible with
    // the common Windows sans face, at the same pixel height (points at 96 dots per
    // inch), stands in for all of them. Its letters are set closer, as the faces the
    // layout was made for are narrower, so the longest instrument names fit the part
    // of their labels that the dials' knobs leave free.
    QFont q(QStringLiteral("Liberation Sans"));
    q.setStyleHint(QFont::SansSerif);
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 96.0 / 72.0))));
    q.setBold(font.bold);
    q.setLetterSpacing(QFont::PercentageSpacing, 85);
    return q;
}

}  // namespace

const TextCache::Face& TextCache::face(const Font& font) {
    for (const Face& f : faces_)
        if (f.font == font) return f;
    QFont q = toQFont(font);
    return faces_.emplace_back(Face{font, q, QFontMetrics(q)});
}

uchar* TextCache::scratch(int w, int h) {
    scratch_.resize(static_cast<std::size_t>(w) * h);
    return reinterpret_cast<uchar*>(scratch_.data());
}

TextSize QtBackend::measureText(const std::string& text, const Font& font) {
    const QSize s = impl_->text.face(font).metrics.size(0, toQString(text));
    return {s.width(), s.height()};
}

void QtBackend::drawText(Picture& target, int x, int y, int w, int h, const std::string& text, const Font& font,
                         Color color, Alignment alignment) {
    if (text.empty() || w <= 0 || h <= 0) return;
    const QRect area = QRect(x, y, w, h) & QRect(0, 0, target.width(), target.height());
    if (area.isEmpty()) return;
    // The visible part of the text's box, drawn over the pixels it lies on.
    QImage drawn(impl_->text.scratch(area.width(), area.height()), area.width(), area.height(), area.width() * 4,
                 QImage::Format_RGB32);
    for (int yy = 0; yy < area.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(yy));
        const Color* below = target.row(area.y() + yy) + area.x();
        for (int xx = 0; xx < area.width(); ++xx) line[xx] = toQRgb(below[xx]);
    }
    {
        QPainter p(&drawn);
        p.setFont(impl_->text.face(font).qfont);
        p.setPen(QColor::fromRgb(toQRgb(color)));
        const int align = alignment == Alignment::Right    ? Qt::AlignRight
                          : alignment == Alignment::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
        p.drawText(QRect(x - area.x(), y - area.y(), w, h), align | Qt::AlignTop, toQString(text));
    }
    // Only the pixels the text touched change, so a transparent label keeps what lies
    // below; an edge that comes out exactly black would turn into the colour key.
    for (int yy = 0; yy < area.height(); ++yy) {
        const auto* now = reinterpret_cast<const QRgb*>(drawn.constScanLine(yy));
        Color* below = target.row(area.y() + yy) + area.x();
        for (int xx = 0; xx < area.width(); ++xx) {
            if (toQRgb(below[xx]) == now[xx]) continue;
            const Color c = fromQRgb(now[xx]);
            below[xx] = c == 0 ? 1 : c;
        }
    }
}

}  // namespace platform
