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
public:
    enum TKindPersonalizado {
        eCustom, eIncluir, eAlterar, eCancelar, eGravar, eExcluir, ePrimeiro, eAnterior,
        eProximo, eUltimo, ePesquisar, eAtualizar, eFechar, eVoltar, eConfirmar, eSair,
        eImprimir, eVisualiza, ePreview, eGrafico, ePrintSetup, eCalculadora, eCalcFita,
        eCD, eNovo
    };
    Q_ENUM(TKindPersonalizado)

    explicit TeBitBtn2(QWidget *parent = nullptr);
    TeBitBtn2(TKindPersonalizado kind, QWidget *parent = nullptr);

    TKindPersonalizado KindPersonalizado() const { return m_kind; }
    void setKindPersonalizado(TKindPersonalizado kind);

    QString Caption() const { return text(); }
    void setCaption(const QString &caption); // turns the kind eCustom
    QString Hint() const { return toolTip(); }
    void setHint(const QString &hint);       // turns the kind eCustom
    int Spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    // The glyph resource name of the current glyph ("ePreview2"), empty for none.
    QString glyphName() const { return m_glyph; }
    // An eSair button is its window's cancel button: Esc clicks it.
    bool isCancelButton() const { return m_kind == eSair; }

    // The resource path of a glyph name.
    static QString glyphPath(const QString &glyphName);

private:
    TKindPersonalizado m_kind = eCustom;
    int m_spacing = 4;
    QString m_glyph;
};
