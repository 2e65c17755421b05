/*
 * Sets up the filter fields of report windows: pairs of code edits checked against a table, pairs
 * of date edits, and the window itself. configuraPesquisa takes a row of kFiltros, creates a
 * TconfiguraPesquisas owned by the initial edit and hooks its key filter, validation handler and
 * entry, exit and button signals onto both edits. Leaving an edit normalises the code, looks it up
 * with a prepared statement on the window's QSqlQuery and keeps the final code no lower than the
 * initial one. TconfiguraEditData handles date pairs with defaults from Clock, and
 * configuraFormulario fixes a window's size, position, Esc key and controls.
 */
#include "framework/filters/FilterFields.h"

#include "framework/errors/ErrorReport.h"
#include "platform/firebird/FirebirdDriver.h"

#include "framework/clock/Clock.h"
#include "framework/filters/LookupService.h"
#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>

namespace kavim::filters {

using kavim::alinhaDireita;
using kavim::isBlankText;
using kavim::trim;
using kavim::zerosEsquerda;
using kavim::widgets::MaskedEdit;

namespace {

// Each row gives the filter, the table, its key column, the description used in the not-found
// message, the field length and the kind. A length of -1 means the caller passes it; 0 makes the
// 'N' and 'Z' masks accept any number of digits. ITEM and ITEM_ALFA share table and key and differ
// only in kind; OP_CADOPERACAO and OP_CADOPERACAO3 differ only in length.
const DefinicaoFiltro kFiltros[] = {
    {FiltroCodigo::CLIENTES, "CLIENTES", "CODIGO_CLI", "Clientes", 5, 'P'},
    {FiltroCodigo::SICADTP, "SICADTP", "CODIGO_TP", "TABELA DE PREÇOS", 5, 'N'},
    {FiltroCodigo::OP_ENTPNEU, "OP_ENTPNEU", "numcoleta", "Entrada de Pneus", 10, 'N'},
    {FiltroCodigo::OP_TPPNEU, "OP_TPPNEU", "COD_TP", "Tipos de Pneus", 5, 'N'},
    {FiltroCodigo::ITEM, "ITEM", "CODITEM", "PRODUTO", -1, 'P'},
    {FiltroCodigo::ITEM_ALFA, "ITEM", "CODITEM", "PRODUTO", -1, '@'},
    {FiltroCodigo::OP_MEDIDA, "OP_MEDIDA", "COD_MEDIDA", "Medidas", 5, 'N'},
    {FiltroCodigo::OP_AUTOCLAVE, "OP_AUTOCLAVE", "COD_AUTOCLAVE", "AUTOVLACES", 0, 'N'},
    {FiltroCodigo::OP_CADOPERACAO, "OP_CADOPERACAO", "COD_OPERACAO", "OPERAÇÕES", 0, 'N'},
    {FiltroCodigo::OP_CADOPERACAO3, "OP_CADOPERACAO", "COD_OPERACAO", "Cadastro de operações", 3, 'N'},
    {FiltroCodigo::OP_NCONF, "OP_NCONF", "COD_NCONF", "Danos por não conformidade", 0, 'N'},
    {FiltroCodigo::OP_FLUXO, "OP_FLUXO", "COD_FLUXO", "FLUXOS", 0, 'N'},
    {FiltroCodigo::OP_DESENHO, "OP_DESENHO", "COD_DESENHO", "TIPO DE BORRACHA", 0, 'N'},
    {FiltroCodigo::OP_TPBORRA, "OP_TPBORRA", "COD_BORRA", "DESC_BORRA", 0, 'N'},
    {FiltroCodigo::OP_PREMOLD, "OP_PREMOLD", "COD_PREMOLD", "PRE-MOLDADOS", 5, 'N'},
    {FiltroCodigo::OP_FORNECEDMP, "OP_FORNECEDMP", "COD_FORNECEDMP",
     "Pesquisa na tabela de fornecedores de matéria prima", 0, 'N'},
    {FiltroCodigo::OP_FABRICANTE, "OP_FABRICANTE", "COD_FABRIC", "Pesquisa na tabela de FABRICANTES", 0, 'N'},
    {FiltroCodigo::OP_MODELO, "OP_MODELO", "COD_MODELO", "MODELO", 6, 'N'},
    {FiltroCodigo::OP_DANO, "OP_DANO", "COD_DANO", "Pesquisa na tabela de danos de recusa", 6, 'N'},
    {FiltroCodigo::OP_ACESSORIOS, "OP_ACESSORIOS", "COD_ACES", "Pesquisa na tabela de cadastro de Acessorios", 5, 'N'},
    {FiltroCodigo::OP_DEFEXAMEINTER, "OP_DEFEXAMEINTER", "COD_DEFEITO",
     "Pesquisa na tabela de Defeitos de Exame Intermediarios", 0, 'N'},
    {FiltroCodigo::OP_MAQRASPA, "OP_MAQRASPA", "COD_MAQ", "Pesquisa na tabela de cadastro de Máquinas de Raspa", 0,
     'N'},
    {FiltroCodigo::OP_TPACESSORIO, "OP_TPACESSORIO", "COD_TPACES", "Pesquisa na tabela de Tipos de Acessorios", 0, 'N'},
    {FiltroCodigo::NUCLEOS, "NUCLEOS", "COD_NUCLEO", "Pesquisa na tabela de núcleos", 9, 'N'},
    {FiltroCodigo::UCTABUSERS, "UCTABUSERS", "UCIDUSER", "Usuários", 5, 'N'},
    {FiltroCodigo::VENDEDOR, "VENDEDOR", "CODIGO_VEN", "Vendedores", 5, 'Z'},
    {FiltroCodigo::OP_PROCESSO, "OP_PROCESSO", "COD_PROCESSO", "Processo de Vulcanização do Chão de Fabrica", 10, 'N'},
    {FiltroCodigo::SIGRUPO, "SIGRUPO", "CODIGO_GRU", "Grupo de Produto", 7, 'G'},
    {FiltroCodigo::OP_CADPNEU, "OP_CADPNEU", "COD_PNEU", "Cadastro de Pneu", 10, 'N'},
    {FiltroCodigo::SIESTPRO, "SIESTPRO", "CODIGO_PRO", "Cadastro de Coletador", 5, 'Z'},
};

// Every message of this file is shown as information, in both the code checks and the date checks.
void mensagem(const QString &texto)
{
    exibeMensagem(texto, tmInformacao);
}

// A whole number as the range check reads it: leading blanks allowed (the codes of
// right-aligned kinds carry them), nothing else.
bool inteiro(const QString &texto, qlonglong &valor)
{
    // Leading blanks are skipped first, so a right-aligned 'P' code such as "  12" still reads as
    // a number.
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i) == QLatin1Char(' '))
        ++i;
    const QString resto = texto.mid(i);
    if (resto.isEmpty())
        return false;
    // Only ASCII digits pass, with one sign allowed just after the blanks; "  012" gives 12, while
    // " 1 2" or "12a" fail and the caller compares as text.
    for (qsizetype k = 0; k < resto.size(); ++k) {
        const QChar c = resto.at(k);
        if (!(c.isDigit() && c.unicode() < 128) && !(k == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return false;
    }
    bool ok = false;
    // toLongLong also fails on a value beyond the qlonglong range, so such a code is compared as
    // text too.
    valor = resto.toLongLong(&ok);
    return ok;
}

} // namespace

// The search is linear; a filter with no row falls back to the first row rather than failing.
const DefinicaoFiltro &definicaoFiltro(FiltroCodigo filtro)
{
    for (const DefinicaoFiltro &d : kFiltros)
        if (d.filtro == filtro)
            return d;
    return kFiltros[0];
}

int quantidadeFiltros()
{
    return int(std::size(kFiltros));
}

const DefinicaoFiltro &definicaoFiltroIndice(int index)
{
    // The index is clamped, so -3 gives the first row and any index past the end gives the last.
    return kFiltros[qBound(0, index, quantidadeFiltros() - 1)];
}

QString mascaraCodigo(QChar tipo, int tamanho)
{
    const char t = tipo.toLatin1();
    // With length 5 the mask is five "[\d]" in a row, exactly five digits; with length 0 or less
    // any count of digits.
    if (t == 'N' || t == 'Z')
        return tamanho > 0 ? QStringLiteral("[\\d]").repeated(tamanho) : QStringLiteral("[\\d]*");
    if (t == 'P') {
        // Kind 'P' with length 3 gives four alternatives, one blank plus two characters, two
        // blanks plus one, three blanks, or three characters, so every accepted code has exactly
        // the field's length.
        if (tamanho <= 0)
            return QStringLiteral(" *[\\d]*"); // any blanks, then any digits
        const QString branco = QStringLiteral("\\s");
        const QString carac = QStringLiteral("[0-9a-zA-Z\\s\\.\\-]");
        QStringList alternativas;
        for (int i = 1; i <= tamanho - 1; ++i)
            alternativas << branco.repeated(i) + carac.repeated(tamanho - i);
        alternativas << branco.repeated(tamanho) << carac.repeated(tamanho);
        return alternativas.join(QLatin1Char('|'));
    }
    if (t == '@')
        return QStringLiteral("[\\d]*[\\w]*");
    if (t == 'G')
        return QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d\\d");
    // Any other kind gets an empty mask.
    return {};
}

// ---------------------------------------------------------------- TconfiguraPesquisas

TconfiguraPesquisas::TconfiguraPesquisas(ButtonEdit *inicio) : QObject(inicio) {}

void TconfiguraPesquisas::instala(ButtonEdit *edit)
{
    // A null edit is ignored, so the final edit of a pair may be absent.
    if (!edit)
        return;
    // Replaces what the window's layout may have bound to the same events.
    for (auto sinal : {&MaskedEdit::entered, &MaskedEdit::exited, &MaskedEdit::buttonClicked})
        QObject::disconnect(edit, sinal, nullptr, nullptr);
    // Earlier receivers of these signals are dropped so that only this object's checks run on
    // entry, exit, button and failed validation.
    QObject::disconnect(edit, &MaskedEdit::validationFailed, nullptr, nullptr);
    // F8 opens the lookup, the same path as the edit's button.
    edit->setClickKey(Qt::Key_F8);
    edit->setKeyFilter([this](const QKeyEvent &e) { return evtTecla(e); });
    edit->setValidateHandler([this](QString &t, QString &err, bool &isErr) { evtValidacao(t, err, isErr); });
    connect(edit, &MaskedEdit::entered, this, [this] { evtEntrada(); });
    connect(edit, &MaskedEdit::buttonClicked, this, [this, edit] { evtBotao(edit); });
    connect(edit, &MaskedEdit::exited, this, [this, edit] { evtSaida(edit); });
    connect(edit, &MaskedEdit::validationFailed, this, [](const QString &erro) { mensagem(erro); });
}

void TconfiguraPesquisas::evtEntrada()
{
    // Entering either edit sets the mask on both from tipo and tamanhoCampo, so these fields must
    // be filled before the user first enters an edit.
    const QString mascara = mascaraCodigo(tipo, tamanhoCampo);
    if (edtInicioAconfigurar)
        edtInicioAconfigurar->setRegExpMask(mascara);
    if (edtFimAconfigurar)
        edtFimAconfigurar->setRegExpMask(mascara);
}

bool TconfiguraPesquisas::evtTecla(const QKeyEvent &event) const
{
    // Both ITEM kinds use table ITEM, so their edits accept every key.
    if (nomebela == QLatin1String("ITEM"))
        return true;
    const QString texto = event.text();
    if (texto.isEmpty())
        return true; // no character: Tab, arrows, F8, Delete
    const QChar c = texto.at(0);
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    if (ctrl && (event.key() == Qt::Key_C || event.key() == Qt::Key_V || event.key() == Qt::Key_X))
        return true;
    // Enter, Escape, Backspace and the control characters of Ctrl+C, Ctrl+V and Ctrl+X pass; any
    // other key passes only as a single ASCII digit.
    switch (c.unicode()) {
    case '\r':
    case '\n':
    case 27:
    case 8:
    case 3:
    case 0x16:
    case 0x18:
        return true;
    default:
        return texto.size() == 1 && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
}

void TconfiguraPesquisas::evtValidacao(QString &texto, QString &erro, bool &isErro) const
{
    const char t = tipo.toLatin1();
    // Only text shorter than the field for kinds 'N', 'Z' and 'P' is repaired; text of full length
    // or longer, other kinds and text that does not parse end in the length error below.
    if (texto.size() < tamanhoCampo && (t == 'N' || t == 'Z' || t == 'P')) {
        const QString limpo = trim(texto);
        if (t == 'P') {
            // A short 'P' code is always accepted, passed through alinhaDireita to the field's
            // length.
            texto = alinhaDireita(texto, tamanhoCampo);
            isErro = false;
            return;
        }
        bool ok = false;
        if (t == 'N') {
            // Kind 'N' parses as a double, so "4.5" also passes; 'Z' accepts whole numbers only.
            // For length 5, "42" is passed to zerosEsquerda with 5.
            const double numero = limpo.toDouble(&ok);
            if (ok)
                texto = zerosEsquerda(tamanhoCampo, 0, numero);
        } else {
            const qlonglong numero = limpo.toLongLong(&ok);
            if (ok)
                texto = zerosEsquerda(tamanhoCampo, 0, double(numero));
        }
        if (ok) {
            isErro = false;
            return;
        }
    }
    erro = QStringLiteral("O código informado deve conter %1 dígitos!").arg(tamanhoCampo);
    isErro = true;
}

void TconfiguraPesquisas::evtBotao(ButtonEdit *edit)
{
    // An empty choice, as when the lookup is unavailable or nothing was chosen, leaves the edit's
    // text as it was.
    const QString escolhido = evtBtnPesquisa(nomebela, filtro, query);
    if (!escolhido.isEmpty() && edit)
        edit->setText(escolhido);
}

QString TconfiguraPesquisas::sqlVerificacao() const
{
    // Table and key come from the kFiltros row, and the code is bound as a parameter; with the
    // blanks around the key the text reads " SELECT * FROM CLIENTES WHERE  CODIGO_CLI =?".
    return QStringLiteral(" SELECT * FROM ") + nomebela + QStringLiteral(" WHERE ") + ChavePrimaria +
           QStringLiteral("=?");
}

QString TconfiguraPesquisas::mensagemInicialMaior(bool numeros) const
{
    if (nomebela == QLatin1String("CLIENTES"))
        return QStringLiteral("Código do Cliente inicial maior que o final!");
    if (nomebela == QLatin1String("ITEM"))
        return QStringLiteral("Código do Produto inicial maior que o final!");
    if (nomebela == QLatin1String("VENDEDOR"))
        return QStringLiteral("Código do Vendedor inicial maior que o final!");
    // Only the price-table message depends on numeros, which picks the article of the word for
    // final.
    if (nomebela == QLatin1String("SICADTP"))
        return numeros ? QStringLiteral("Tabela de Preços inicial maior que o final!")
                       : QStringLiteral("Tabela de Preços inicial maior que a final!");
    if (nomebela == QLatin1String("SIGRUPO"))
        return QStringLiteral("Grupo de Produtos inicial maior que o final!");
    if (nomebela == QLatin1String("SIESTPRO"))
        return QStringLiteral("Código do Coletor/Consultor inicial maior que o final!");
    return QStringLiteral("Filtro inicial maior que o final");
}

void TconfiguraPesquisas::mantemPar(ButtonEdit *S)
{
    // Leaving the initial edit always copies it into the final edit, overwriting any final code; a
    // blank final takes a non-blank initial. A blank initial then clears both edits, and a final
    // still blank afterwards copies the initial.
    ButtonEdit *I = edtInicioAconfigurar;
    ButtonEdit *F = edtFimAconfigurar;
    if (S == I && F)
        F->setText(I->text());
    else if (S == F && I && isBlankText(F->text()) && !isBlankText(I->text()))
        F->setText(I->text());
    if (I && isBlankText(I->text())) {
        I->clear();
        if (F)
            F->clear();
    }
    if (F && I && isBlankText(F->text()))
        F->setText(I->text());
}

void TconfiguraPesquisas::evtSaida(ButtonEdit *S)
{
    ButtonEdit *I = edtInicioAconfigurar;
    ButtonEdit *F = edtFimAconfigurar;
    if (!S || !I)
        return;
    const int L = tamanhoCampo;
    const char t = tipo.toLatin1();

    // 1. length of kind 'Z'
    if (t == 'Z' && L > 0 && S->text().size() > L) {
        // A 'Z' code longer than the field is refused before any lookup; the focus goes back to
        // the edit and the pair is kept consistent.
        mensagem(QStringLiteral("Este campo aceita apenas %1 caractere(s)!").arg(L));
        MaskedEdit::redirectFocus(S);
        mantemPar(S);
        return;
    }
    // 2. nothing to check
    if (isBlankText(S->text())) {
        // A blank edit needs no lookup; mantemPar may still clear or fill its partner.
        mantemPar(S);
        return;
    }
    // 3. normalise
    if (t == 'P' && L > 0) {
        // Right-aligned from the trimmed text: aligning an already aligned code again must
        // keep its blanks (the helper trims after cutting, which would drop them).
        S->setText(alinhaDireita(trim(S->text()), L));
    } else if (t == 'Z') {
        qlonglong n = 0;
        bool ok = false;
        // "0012" reads as 12 and is passed to zerosEsquerda with the field's length; text that is
        // no whole number stops here without touching the partner edit.
        n = trim(S->text()).toLongLong(&ok);
        if (!ok) {
            if (nomebela == QLatin1String("VENDEDOR"))
                mensagem(QStringLiteral("Código do Vendedor não cadastrado no sistema!"));
            else if (nomebela == QLatin1String("SIESTPRO"))
                mensagem(QStringLiteral("Código do Coletor/Consultor não cadastrado no sistema!"));
            else
                mensagem(QStringLiteral("O valor informado é invalido!"));
            MaskedEdit::redirectFocus(S);
            return;
        }
        S->setText(zerosEsquerda(L, 0, double(n)));
    }
    // 4-6. existence check. A numeric code is bound as a number (the comparison stays
    // numeric); every other kind as text. Text that is no number is an invalid value.
    QVariant valor;
    // An 'N' code that is no whole number leaves valor invalid, so no query runs and the edit gets
    // the invalid-value message.
    if (t == 'N') {
        bool ok = false;
        const qlonglong n = trim(S->text()).toLongLong(&ok);
        if (ok)
            valor = n;
    } else {
        valor = S->text();
    }
    bool aberta = false;
    bool encontrado = false;
    QSqlError falha;
    if (query && valor.isValid()) {
        // finish releases any result still open on the window's shared query before it is prepared
        // again; the second finish below, after lastError is read, leaves no open result behind.
        query->finish();
        if (query->prepare(sqlVerificacao())) {
            query->addBindValue(valor);
            aberta = query->exec();
            encontrado = aberta && query->next();
        }
        falha = query->lastError();
        query->finish();
    }
    // A connection lost is the database's error, not an invalid or unknown code.
    if (kavim::firebird::isConnectionLost(falha)) {
        // The driver error goes to the error report, and no code message is shown.
        kavim::errors::reportDriverError(falha);
        MaskedEdit::redirectFocus(S);
        return;
    }
    // Reached when the query is missing, valor is invalid, or prepare or exec failed.
    if (!aberta) {
        mensagem(QStringLiteral("O valor informado é invalido!"));
        MaskedEdit::redirectFocus(S);
        return;
    }
    // 7. not found
    if (!encontrado) {
        // The edit left is cleared, yet the focus goes to the initial edit; OrigemInformacao
        // carries blanks on both sides, which trim removes.
        S->clear();
        if (nomebela == QLatin1String("OP_CADPNEU"))
            mensagem(QStringLiteral("Pneu informado não existe."));
        else
            mensagem(trim(OrigemInformacao) + QStringLiteral(" informado(a) não encontrado(a)!"));
        MaskedEdit::redirectFocus(I);
        return;
    }
    // 8.
    if (S != F) {
        // Leaving the initial edit ends with mantemPar; the range is checked only when the final
        // edit is left.
        mantemPar(S);
        return;
    }
    // 9. final without initial
    if (!F->text().isEmpty() && isBlankText(I->text())) {
        // A final code with a blank initial is kept; only the focus moves to the initial edit.
        mensagem(QStringLiteral("Favor informar o filtro inicial!"));
        MaskedEdit::redirectFocus(I);
        return;
    }
    // 10. range check
    qlonglong vi = 0, vf = 0;
    // Both codes compare as numbers only when both read as whole numbers; as numbers 9 and 10 are
    // in order, whereas the text "10" sorts before "9".
    const bool numeros = inteiro(I->text(), vi) && inteiro(F->text(), vf);
    if (numeros) {
        // The final code takes the initial one and the function returns without mantemPar; the
        // focus stays where the user sends it.
        if (vf < vi) {
            F->setText(I->text());
            mensagem(mensagemInicialMaior(true));
            return;
        }
    } else {
        if (isBlankText(F->text()))
            F->setText(I->text());
        // Compared by UTF-16 code units, so case and blanks count; a right-aligned " 9" sorts
        // before "10" because a blank sorts before a digit.
        if (QString::compare(F->text(), I->text(), Qt::CaseSensitive) < 0) {
            F->setText(I->text());
            mensagem(mensagemInicialMaior(false));
            return;
        }
    }
    // 11.
    mantemPar(S);
}

TconfiguraPesquisas *configuraPesquisa(ButtonEdit *inicio, ButtonEdit *fim, QSqlQuery *query, const QString &filtro)
{
    // The initial edit and the query are required; the final edit may be null.
    if (!inicio || !query) {
        mensagem(QStringLiteral("A query e o Botão inicial são informações obrigatórias!"));
        return nullptr;
    }
    // One filter per initial edit: a new configuration replaces an earlier one.
    for (TconfiguraPesquisas *antigo : inicio->findChildren<TconfiguraPesquisas *>(Qt::FindDirectChildrenOnly))
        delete antigo;
    // The new object is a child of the initial edit and is destroyed with it; the query is not
    // owned.
    auto *p = new TconfiguraPesquisas(inicio);
    p->edtInicioAconfigurar = inicio;
    p->edtFimAconfigurar = fim;
    p->query = query;
    p->filtro = filtro;
    p->instala(inicio);
    p->instala(fim);
    return p;
}

TconfiguraPesquisas *configuraPesquisa(FiltroCodigo filtro, ButtonEdit *inicio, ButtonEdit *fim, QSqlQuery *query,
                                       int tamanho)
{
    // This overload is called with an empty filter text, which is handed to the lookup when the
    // button is pressed.
    TconfiguraPesquisas *p = configuraPesquisa(inicio, fim, query, QString());
    if (!p)
        return nullptr;
    const DefinicaoFiltro &d = definicaoFiltro(filtro);
    p->nomebela = QString::fromLatin1(d.tabela);
    // The blanks around the key column separate it from the rest of the statement; the blanks
    // around the description are trimmed off in the not-found message.
    p->ChavePrimaria = QLatin1Char(' ') + QString::fromLatin1(d.chave) + QLatin1Char(' ');
    p->OrigemInformacao = QLatin1Char(' ') + QString::fromUtf8(d.descricao) + QLatin1Char(' ');
    // A -1 row takes the caller's length; ITEM with tamanho 14 gets a 14-character field.
    p->tamanhoCampo = d.tamanho < 0 ? tamanho : d.tamanho;
    p->tipo = QLatin1Char(d.tipo);
    return p;
}

// Expands to one configuraPesquisaNOME function per filter with a fixed length; ITEM and ITEM_ALFA
// get theirs written out below because their length comes from the caller.
#define KAVIM_FILTRO(NOME)                                                                                             \
    TconfiguraPesquisas *configuraPesquisa##NOME(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query)                   \
    {                                                                                                                  \
        return configuraPesquisa(FiltroCodigo::NOME, ini, fim, query);                                                 \
    }
KAVIM_FILTRO(CLIENTES)
KAVIM_FILTRO(SICADTP)
KAVIM_FILTRO(OP_ENTPNEU)
KAVIM_FILTRO(OP_TPPNEU)
KAVIM_FILTRO(OP_MEDIDA)
KAVIM_FILTRO(OP_AUTOCLAVE)
KAVIM_FILTRO(OP_CADOPERACAO)
KAVIM_FILTRO(OP_CADOPERACAO3)
KAVIM_FILTRO(OP_NCONF)
KAVIM_FILTRO(OP_FLUXO)
KAVIM_FILTRO(OP_DESENHO)
KAVIM_FILTRO(OP_TPBORRA)
KAVIM_FILTRO(OP_PREMOLD)
KAVIM_FILTRO(OP_FORNECEDMP)
KAVIM_FILTRO(OP_FABRICANTE)
KAVIM_FILTRO(OP_MODELO)
KAVIM_FILTRO(OP_DANO)
KAVIM_FILTRO(OP_ACESSORIOS)
KAVIM_FILTRO(OP_DEFEXAMEINTER)
KAVIM_FILTRO(OP_MAQRASPA)
KAVIM_FILTRO(OP_TPACESSORIO)
KAVIM_FILTRO(NUCLEOS)
KAVIM_FILTRO(UCTABUSERS)
KAVIM_FILTRO(VENDEDOR)
KAVIM_FILTRO(OP_PROCESSO)
KAVIM_FILTRO(SIGRUPO)
KAVIM_FILTRO(OP_CADPNEU)
KAVIM_FILTRO(SIESTPRO)
#undef KAVIM_FILTRO

TconfiguraPesquisas *configuraPesquisaITEM(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho)
{
    return configuraPesquisa(FiltroCodigo::ITEM, ini, fim, query, tamanho);
}

TconfiguraPesquisas *configuraPesquisaITEMAlfa(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho)
{
    return configuraPesquisa(FiltroCodigo::ITEM_ALFA, ini, fim, query, tamanho);
}

TconfiguraPesquisas *configuraPesquisaProduto(ButtonEdit *ini, ButtonEdit *fim, QSqlQuery *query, int tamanho,
                                              QChar tipoItem)
{
    // '1' selects the ITEM filter and '4' ITEM_ALFA; any other value returns nullptr without a
    // message.
    if (tipoItem == QLatin1Char('1'))
        return configuraPesquisaITEM(ini, fim, query, tamanho);
    if (tipoItem == QLatin1Char('4'))
        return configuraPesquisaITEMAlfa(ini, fim, query, tamanho);
    return nullptr;
}

const QStringList &tabelasEvtBtnPesquisa()
{
    // The list is wider than kFiltros, since evtBtnPesquisa takes any table name, not only those
    // of the filters.
    static const QStringList tabelas = {
        "CLIENTES",      "ITEM",           "SIESTPRO",    "SIFICPRO",         "SIFICMED",
        "SIFICMOD",      "SIESTTRA",       "FORNECED",    "OP_CADPNEU",       "TIPOMOV",
        "VENDEDOR",      "SIESTCPG",       "SIFICHAP",    "SIGRUEMP",         "SIGRUPO",
        "OP_MEDIDA",     "OP_PREMOLD",     "OP_PROCESSO", "OP_FORNECEDMP",    "OP_DESENHO",
        "NUCLEOS",       "SIESTEST",       "SIESTUNI",    "OP_MOT_SUCAT",     "OP_TAB_CUS",
        "SINFSERV",      "SINFES",         "SINF",        "SIFICDES",         "OP_ACESSORIOS",
        "OP_FABRICANTE", "SIRBMOV",        "SIMOTOR",     "OP_AUTOCLAVE",     "OP_CADOPERACAO",
        "OP_FLUXO",      "OP_NCONF",       "OP_DANO",     "SIRBDOC",          "SITPDOC",
        "OP_ENTPNEU",    "OP_TPACESSORIO", "OP_MAQRASPA", "OP_DEFEXAMEINTER", "SIPVENDA",
        "OP_TPBORRA",    "SICADTP",        "OP_TPPNEU",   "UCTABUSERS",       "OP_MODELO",
    };
    return tabelas;
}

QString evtBtnPesquisa(const QString &tabela, const QString &filtro, QSqlQuery *query)
{
    // The check is case sensitive, so "clientes" is refused with the message below.
    if (!tabelasEvtBtnPesquisa().contains(tabela, Qt::CaseSensitive)) {
        mensagem(QStringLiteral("Metodo evtBtnPesquisa da Unit QELUTIL não suporta pesquisa para esta tabela,") +
                 QStringLiteral("\r\n") + QStringLiteral("entre em contato com o desenvolvedor!") +
                 QStringLiteral("\r") + QStringLiteral("Tabela informada : ") + QLatin1Char('"') + tabela +
                 QLatin1Char('"'));
        return {};
    }
    // The lookup service may be null; when present it opens the lookup for the table with the
    // window's query and the filter text and returns the chosen code.
    if (kavim::filters::LookupService *lookup = kavim::filters::lookupService())
        return lookup->open(tabela, query, filtro);
    // A program built without the lookups: say so instead of returning "nothing chosen".
    mensagem(QStringLiteral("A pesquisa de %1 não está disponível nesta versão do programa.").arg(tabela));
    return {};
}

// ---------------------------------------------------------------- TconfiguraEditData

TconfiguraEditData::TconfiguraEditData(DateEdit *inicio) : QObject(inicio) {}

bool TconfiguraEditData::validaKeyPress(const QKeyEvent &event)
{
    const QString texto = event.text();
    // Keys without text, such as Tab, arrows and Delete, always pass.
    if (texto.isEmpty())
        return true;
    const QChar c = texto.at(0);
    // Enter, Escape and Backspace pass; unlike the code edits, the control characters of Ctrl+C,
    // Ctrl+V and Ctrl+X do not.
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 27 || c.unicode() == 8)
        return true;
    // Anything else passes only as a single ASCII digit, since the date mask supplies the slashes.
    return texto.size() == 1 && c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

void TconfiguraEditData::validateError(QString &, QString &erro, bool &)
{
    // Only the exact text "Invalid Date" is translated; every other error text passes unchanged.
    if (erro == QLatin1String("Invalid Date"))
        erro = QStringLiteral("Data Inválida!");
}

namespace {
QDate inicioPadrao()
{
    // Depends on Clock::today(), so ScopedClock in tests and KAVIM_TODAY in a batch run fix this
    // default.
    return kavim::primeiroDiaMes(kavim::Clock::today().addDays(-30));
}
} // namespace

void TconfiguraEditData::evtSaidaEdt(DateEdit *edit)
{
    DateEdit *I = edtInicioAconfigurar;
    DateEdit *F = edtFimAconfigurar;
    if (!edit || !I || !F)
        return;
    if (edit == I) {
        // An invalid initial date falls back to the default, and the final date is then always
        // reset from the initial one, overwriting whatever the user gave.
        if (!I->date().isValid())
            I->setDate(inicioPadrao());
        F->setDate(kavim::ultimoDiaMes(I->date()));
        return;
    }
    if (edit == F) {
        // A final date earlier than the initial one is replaced by the initial date, with the
        // focus sent back to the final edit.
        if (F->date().isValid() && I->date().isValid() && F->date() < I->date()) {
            mensagem(QStringLiteral("Data Final menor que a data Inicial!"));
            F->setDate(I->date());
            MaskedEdit::redirectFocus(F);
        } else if (F->isEmpty() && I->date().isValid()) {
            F->setDate(kavim::ultimoDiaMes(I->date()));
        }
    }
}

TconfiguraEditData *configuraEditData(DateEdit *inicio, DateEdit *fim)
{
    // Both edits are required; a null one creates nothing.
    if (!inicio || !fim)
        return nullptr;
    auto *c = new TconfiguraEditData(inicio);
    c->edtInicioAconfigurar = inicio;
    c->edtFimAconfigurar = fim;
    // The defaults are set at once, so a window shows a range before the user touches either edit.
    inicio->setDate(inicioPadrao());
    fim->setDate(kavim::ultimoDiaMes(inicio->date()));
    for (DateEdit *e : {inicio, fim}) {
        // Every earlier receiver of these two signals is dropped first, so only this object reacts
        // to leaving either edit and to failed validation.
        QObject::disconnect(e, &MaskedEdit::exited, nullptr, nullptr);
        QObject::disconnect(e, &MaskedEdit::validationFailed, nullptr, nullptr);
        e->setKeyFilter(&TconfiguraEditData::validaKeyPress);
        e->setValidateHandler(&TconfiguraEditData::validateError);
        QObject::connect(e, &MaskedEdit::validationFailed, c, [](const QString &erro) { mensagem(erro); });
        QObject::connect(e, &MaskedEdit::exited, c, [c, e] { c->evtSaidaEdt(e); });
    }
    return c;
}

// ---------------------------------------------------------------- forms

void TconfiguraForm::FormKeyDown(QWidget *form, QKeyEvent *event)
{
    // Only Esc without modifiers closes the form; any other key is left alone.
    if (form && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        form->close();
    }
}

bool TconfiguraForm::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, this filter sees every key press of every widget.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            QWidget *form = static_cast<QWidget *>(watched)->window();
            // Only an Esc inside this handler's own form is consumed; returning true keeps it from
            // the control, and any other key goes on as usual.
            if (form && form == parent()) {
                FormKeyDown(form, key);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void configuraFormulario(QWidget *form, int alturaCliente, int larguraCliente, bool instalaEsc, bool normalizaControles)
{
    if (!form)
        return;
    // A dialog with title bar, system menu and close button only, and no resizing.
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The height comes before the width in the parameters, while setFixedSize takes the width
    // first.
    form->setFixedSize(larguraCliente, alturaCliente);
    // Centred on the screen of the form, or the primary screen when the form has none yet.
    if (QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - QPoint(larguraCliente / 2, alturaCliente / 2));
    if (instalaEsc) {
        // The handler is a child of the form and is destroyed with it, which also removes it from
        // the application's filters.
        auto *handler = new TconfiguraForm(form);
        handler->setObjectName(QStringLiteral("TconfiguraForm"));
        // Key preview: the window sees the keys of all its controls first, also of controls
        // created later.
        qApp->installEventFilter(handler);
    }
    if (normalizaControles) {
        // Combo boxes are made non-editable and set to their first item, and date edits get a
        // dd/mm/yyyy digit mask, which overrides any mask the window set.
        for (QComboBox *combo : form->findChildren<QComboBox *>()) {
            combo->setEditable(false);
            if (combo->count() > 0)
                combo->setCurrentIndex(0);
        }
        for (DateEdit *date : form->findChildren<DateEdit *>())
            date->setRegExpMask(QStringLiteral("\\d\\d/\\d\\d/\\d\\d\\d\\d"));
    }
}

} // namespace kavim::filters
