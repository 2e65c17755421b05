#pragma once
// The button with predefined kinds: each kind gives the same glyph, caption, hint and
// glyph spacing in every window. Setting Caption or Hint directly turns it eCustom.

#include <QPushButton>

class TeBitBtn2 : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(TKindPersonalizado KindPersonalizado READ KindPersonalizado WRITE setKindPersonalizado)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(int Spacing READ Spacing WRITE setSpacing)
    // Setting the text or tool tip through the button's own names counts as Caption and Hint.
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip)
public:
    enum TKindPersonalizado {
        eCustom,
        eIncluir,
        eAlterar,
        eCancelar,
        eGravar,
        eExcluir,
        ePrimeiro,
        eAnterior,
        eProximo,
        eUltimo,
        ePesquisar,
        eAtualizar,
        eFechar,
        eVoltar,
        eConfirmar,
        eSair,
        eImprimir,
        eVisualiza,
        ePreview,
        eGrafico,
        ePrintSetup,
        eCalculadora,
        eCalcFita,
        eCD,
        eNovo
    };
    Q_ENUM(TKindPersonalizado)

    explicit TeBitBtn2(QWidget *parent = nullptr);
    TeBitBtn2(TKindPersonalizado kind, QWidget *parent = nullptr);

    TKindPersonalizado KindPersonalizado() const { return m_kind; }
    void setKindPersonalizado(TKindPersonalizado kind);

    QString Caption() const { return text(); }
    void setCaption(const QString &caption); // turns the kind eCustom
    void setText(const QString &caption) { setCaption(caption); }
    QString Hint() const { return toolTip(); }
    void setHint(const QString &hint); // turns the kind eCustom
    void setToolTip(const QString &hint) { setHint(hint); }
    int Spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    // The glyph resource name of the current glyph ("ePreview2"), empty for none.
    QString glyphName() const { return m_glyph; }
    // An eSair button is its window's cancel button: Esc clicks it.
    bool isCancelButton() const { return m_kind == eSair; }

    // The resource path of a glyph name.
    static QString glyphPath(const QString &glyphName);

    // Where the glyph and the caption start in a button `width` wide: the pair is centred with
    // `spacing` pixels between them (negative draws them closer); spacing -1 spreads the free
    // room in three equal parts, before, between and after.
    struct Layout {
        int glyphLeft, textLeft;
    };
    static Layout layout(int width, int glyphWidth, int textWidth, int spacing);
    // The spacing drawn: a negative spacing pulls the caption into the glyph's transparent
    // right edge (`transparentRight` pixels) but leaves 3 pixels before its picture.
    static int drawnSpacing(int spacing, int transparentRight);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TKindPersonalizado m_kind = eCustom;
    int m_spacing = 4;
    QString m_glyph;
};
