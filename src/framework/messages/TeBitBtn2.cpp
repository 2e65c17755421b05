/*
 * Gives the button a fixed glyph, caption, hint and spacing for each kind, taken from a table, and
 * draws the glyph and caption itself so the gap between them can be set, including negative
 * values. setKindPersonalizado copies a table row into the button, and setCaption or setHint turn
 * the kind back to eCustom. sizeHint and paintEvent both measure the glyph's transparent right
 * columns and pass them through drawnSpacing. paintEvent then places the pair with layout.
 */
#include "framework/messages/TeBitBtn2.h"

#include <QDialog>
#include <QIcon>
#include <QStyleOptionButton>
#include <QStylePainter>

// The glyphs are compiled into the static library: make sure the linker keeps them.
static void initGlyphResources()
{
    // The lambda runs once per process because it initializes a static local, so every constructor
    // can call this for almost no cost.
    static const bool done = [] {
        Q_INIT_RESOURCE(glyphs);
        return true;
    }();
    (void)done;
}

namespace {
struct KindInfo {
    TeBitBtn2::TKindPersonalizado kind;
    const char *glyph;   // nullptr: none
    const char *caption; // nullptr: leave the current one
    const char *hint;    // nullptr: leave the current one
    int spacing;         // kLeave: leave the current one
};
// kLeave lies far outside any spacing in the table, so it cannot be mistaken for a real value such
// as -1 or -8.
constexpr int kLeave = 1 << 20;

using K = TeBitBtn2;
// Rows are matched by kind with a linear search. A nullptr caption or hint, as for ePesquisar,
// keeps whatever the button already shows.
const KindInfo kKinds[] = {
    {K::eIncluir, "eIncluir2", "&Incluir", "Inclui o registro atual.", -5},
    {K::eAlterar, "eAlterar2", "&Alterar", "Altera o registro atual.", -6},
    {K::eCancelar, "eCancelar2", "Ca&ncelar", "Cancela o registro atual. Abandona as Mudanças", -6},
    {K::eGravar, "eGravar2", "&Gravar", "Grava o registro atual.", -6},
    {K::eExcluir, "eExcluir2", "&Excluir", "Exclui o registro atual.", -4},
    {K::ePrimeiro, "ePrimeiro2", "P&rimeiro", "Posiciona no primeiro registro.", -6},
    {K::eAnterior, "eAnterior2", "Anteri&or", "Posiciona no registro anterior.", -6},
    {K::eProximo, "eProximo2", "&Próximo", "Posiciona no próximo registro.", -6},
    {K::eUltimo, "eUltimo2", "&Último", "Posiciona no último registro.", -6},
    {K::ePesquisar, "ePesquisar2", nullptr, nullptr, -6},
    {K::eAtualizar, "eAtualizar2", "A&tualizar", "Atualiza a tabela.", -2},
    {K::eFechar, "eFechar2", "&Fechar", "Fecha o formulario atual.", -8},
    {K::eVoltar, "eVoltar2", "&Fechar", "Fecha o formulario atual.", 4},
    {K::eConfirmar, "eConfirma2", "&Confirma", "Confirma a seleção.", 4},
    {K::eSair, "eSair2", "Sair", "Fecha o formulario atual.", kLeave},
    {K::eImprimir, "eImprimir2", "Im&primir", "Imprimir.", 4},
    {K::eVisualiza, "eVisualiza2", "&Visualiza", "Visualiza o relatório.", kLeave},
    {K::ePreview, "ePreview2", "&Visualiza", "Visualiza o relatório.", 4},
    {K::eGrafico, "eGrafico2", "&Grafico", "Visualiza o Grafico.", 4},
    {K::ePrintSetup, "eCONFIG_IMPRESSORA2", nullptr, "Seleciona a Impressora.", kLeave},
    {K::eCalculadora, "eCALCULADORA2", "&Calculadora", "Calculadora", kLeave},
    {K::eCalcFita, "eCALC_FITA2", "&Calculadora", "Calculadora", kLeave},
    {K::eCD, "eCD2", nullptr, nullptr, kLeave},
    {K::eNovo, "eNovo2", "&Novo", "Inclui um novo registro.", kLeave},
};
} // namespace

TeBitBtn2::TeBitBtn2(QWidget *parent) : QPushButton(parent)
{
    initGlyphResources();
    resize(90, 44);
    // Turning autoDefault off stops a focused button from becoming the dialog's default for Enter.
    setAutoDefault(false);
}

TeBitBtn2::TeBitBtn2(TKindPersonalizado kind, QWidget *parent) : TeBitBtn2(parent)
{
    setKindPersonalizado(kind);
}

QString TeBitBtn2::glyphPath(const QString &glyphName)
{
    return QStringLiteral(":/kavim/glyphs/%1.png").arg(glyphName);
}

void TeBitBtn2::setKindPersonalizado(TKindPersonalizado kind)
{
    // m_kind is stored before the early return, so eCustom only marks the button and leaves its
    // glyph, text and spacing alone.
    m_kind = kind;
    if (kind == eCustom)
        return;
    for (const auto &k : kKinds) {
        if (k.kind != kind)
            continue;
        m_glyph = QString::fromLatin1(k.glyph);
        setIcon(QIcon(glyphPath(m_glyph)));
        // The base setters are called directly here, because this class's own setText and
        // setToolTip would turn the kind back to eCustom.
        if (k.caption)
            QPushButton::setText(QString::fromUtf8(k.caption));
        if (k.hint)
            QPushButton::setToolTip(QString::fromUtf8(k.hint));
        if (k.spacing != kLeave)
            m_spacing = k.spacing;
        break;
    }
}

void TeBitBtn2::setCaption(const QString &caption)
{
    QPushButton::setText(caption);
    m_kind = eCustom;
}

void TeBitBtn2::setHint(const QString &hint)
{
    QPushButton::setToolTip(hint);
    m_kind = eCustom;
}

void TeBitBtn2::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

TeBitBtn2::Layout TeBitBtn2::layout(int width, int glyphWidth, int textWidth, int spacing)
{
    // With no glyph or no text there is nothing to separate, so the spacing becomes 0 and the
    // single item is centred.
    if (glyphWidth == 0 || textWidth == 0)
        spacing = 0;
    // For example, with width 90, glyph 32 and text 40, margin is (90-72)/3=6, so the glyph starts
    // at 6 and the text at 6+32+6=44.
    if (spacing == -1) {
        const int margin = (width - glyphWidth - textWidth) / 3;
        return {margin, margin + glyphWidth + margin};
    }
    // For example, with width 90, glyph 32, text 40 and spacing 4, margin is (90-76)/2=7, so the
    // glyph starts at 7 and the text at 7+32+4=43.
    const int margin = (width - (glyphWidth + spacing + textWidth)) / 2;
    return {margin, margin + glyphWidth + spacing};
}

int TeBitBtn2::drawnSpacing(int spacing, int transparentRight)
{
    if (spacing == -1)
        return spacing;
    // For example, spacing -6 with 5 transparent columns gives max(-6,-2)=-2, so the text starts 2
    // pixels inside the glyph's box and 3 pixels after its last visible column.
    return qMax(spacing, 3 - transparentRight);
}

namespace {
// Columns at the right of a glyph drawn at `size` that hold no picture.
int transparentRight(const QIcon &icon, const QSize &size)
{
    // The image is converted to ARGB32 so qAlpha reads a real alpha channel. Columns are scanned
    // from the right, and the first one with a pixel above alpha 32 ends the count. A fully
    // transparent glyph returns its whole width.
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 32)
                return image.width() - 1 - x;
    return image.width();
}
} // namespace

QSize TeBitBtn2::sizeHint() const
{
    // Qt's hint leaves 4 pixels between icon and text; this button leaves `Spacing`.
    QSize hint = QPushButton::sizeHint();
    // The hint changes only when both glyph and caption show and the spacing is not -1. Qt's
    // 4-pixel gap is swapped for the drawn spacing, and the width never falls below the icon's
    // width.
    if (!icon().isNull() && !text().isEmpty() && m_spacing != -1)
        hint.rwidth() =
            qMax(hint.width() + drawnSpacing(m_spacing, transparentRight(icon(), iconSize())) - 4, iconSize().width());
    return hint;
}

void TeBitBtn2::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A pressed or checked button shifts its contents by the style's offsets, as the standard
    // button does.
    if (option.state & (QStyle::State_On | QStyle::State_Sunken))
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const QSize glyph = icon().isNull() ? QSize() : iconSize();
    // The '&' mnemonic markers are not drawn, so they are removed before the text is measured.
    const int textWidth =
        text().isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(QString(text()).remove(QLatin1Char('&')));
    const int spacing = glyph.isEmpty() ? m_spacing : drawnSpacing(m_spacing, transparentRight(icon(), glyph));
    const Layout at = layout(area.width(), glyph.width(), textWidth, spacing);
    if (!glyph.isEmpty()) {
        const QRect glyphRect(area.left() + at.glyphLeft, area.center().y() - glyph.height() / 2 + 1, glyph.width(),
                              glyph.height());
        icon().paint(&p, glyphRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (textWidth > 0) {
        const QRect textRect(area.left() + at.textLeft, area.top(), textWidth + 1, area.height());
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        // Mnemonic underlines show only when the style asks for them.
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
        p.drawItemText(textRect, flags, option.palette, isEnabled(), text(), QPalette::ButtonText);
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Only the QStyleOption base part of option is copied, which carries state, palette and
        // font metrics into the focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
