#include "platform/gui/design_fonts.h"

#include <QFontDatabase>
#include <QStringView>

namespace gui {
namespace {

// Wine's clones keep the faces' advance widths, so captions measure as designed.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts/";
constexpr const char* kWineFaceFiles[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};

}  // namespace

void loadDesignFaces() {
    for (const char* file : kWineFaceFiles) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(kWineFontDir) +
                                          QString::fromLatin1(file));
    }
}

QStringList designFamilies(const QString& face) {
    // Liberation Sans is metric-compatible with Arial; DejaVu Sans (from Bitstream Vera) is the
    // wide humanist sans that stands nearest to Verdana, Tahoma and MS Sans Serif.
    if (face == u"Arial") {
        return {face, QStringLiteral("Liberation Sans")};
    }
    return {face, QStringLiteral("DejaVu Sans")};
}

QFont designFont(const QString& face, int height, bool bold) {
    QFont font;
    font.setFamilies(designFamilies(face));
    font.setPixelSize(height < 0 ? -height : height);
    font.setBold(bold);
    return font;
}

bool parseDesignFont(const QString& text, QFont& font) {
    const QStringList parts = text.split(u',');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].trimmed().isEmpty()) {
        return false;
    }
    bool isNumber = false;
    const int height = parts[1].trimmed().toInt(&isNumber);
    if (!isNumber || height == 0) {
        return false;
    }
    bool bold = false;
    if (parts.size() == 3) {
        if (parts[2].trimmed() != u"bold") {
            return false;
        }
        bold = true;
    }
    font = designFont(parts[0].trimmed(), height, bold);
    return true;
}

}  // namespace gui
