// Heights of texts in their boxes: the one-line shortcut and the kept heights must give what a
// full layout of the text gives, or prepared reports would change.

#include "platform/report/Fonts.h"
#include "platform/report/items/TextHeights.h"

#include <gtest/gtest.h>

using namespace kavim::report;

// Every text at widths from well below to well above its own advance (so that some lie right at
// the point where the layout breaks the line), in upright, bold and italic fonts of both
// families, left, right and centred, wrapped and not: the height equals the layout's.
TEST(TextHeights, SameAsTheLayoutAtEveryWidth)
{
    fonts::ensureLoaded();
    const QStringList texts = {
        QStringLiteral("curta"),
        QStringLiteral("RECAPAGEM A FRIO 11R22.5"),
        QStringLiteral("Observação: lateral danificada, ff fi fl WAVE Ltda."),
        QStringLiteral("   espaços antes e depois   "),
        QStringLiteral(" "),
        QStringLiteral("duas\nlinhas"),
        QStringLiteral("tab\tulação"),
        QStringLiteral("hifenização\u00admole"),
        QStringLiteral("preço € 10,00 “aspas”"),
        QStringLiteral("Ãé íõ ç ü ß ÿ"),
        QStringLiteral("palavraslongasemespaconenhumquenaocabe"),
    };
    struct Face {
        const char *family;
        double size;
        bool bold, italic;
    };
    const Face faces[] = {{"Arial", 9, false, false},       {"Arial", 8, true, false},  {"Arial", 14, false, true},
                          {"Times New Roman", 10, false, true}, {"Tahoma", 9, false, false}, {"Courier New", 12, true, false}};
    const int flagSets[] = {Qt::AlignLeft | Qt::TextWordWrap, Qt::AlignRight | Qt::TextWordWrap,
                            Qt::AlignHCenter | Qt::TextWordWrap, Qt::AlignLeft};
    TextHeights heights;
    int fontNo = 0;
    for (const Face &face : faces) {
        const fonts::Resolved r = fonts::resolve(QString::fromLatin1(face.family));
        const QFontMetricsF fm(fonts::makeFont(r.family, face.size, face.bold || r.forceBold, face.italic, false, 96),
                               fonts::referenceDevice());
        const int id = heights.font(QStringLiteral("face%1").arg(fontNo++), fm);
        for (const QString &text : texts) {
            const qreal advance = fm.horizontalAdvance(text);
            for (qreal width = qMax<qreal>(1, advance - 12); width < advance + 24; width += 0.25)
                for (const int flags : flagSets) {
                    const qreal layout = fm.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
                    ASSERT_EQ(heights.height(id, width, flags, text), layout)
                        << face.family << " " << face.size << " width " << width << " flags " << flags << ": "
                        << qPrintable(text);
                    ASSERT_EQ(heights.height(id, width, flags, text), layout) << "kept: " << qPrintable(text);
                }
        }
    }
}
