/*
 * A general lookup dialog: it shows the rows of one register table in a grid, lets the user pick a
 * record and returns the value of that record's key field as text. A static catalogue gives each
 * known table its title, key field, grid columns, focus column and grid options. aplicaEntrada
 * applies an entry to the dialog and runs the query, and preparaPesquisa builds a plain entry for
 * a table outside the catalogue. abrePesquisaGeral runs the whole cycle: create, prepare, run
 * modally, read the key, clear the grid and release the caller's query cursor. A static object
 * registers that cycle as the filters' lookup service.
 */
#include "lookups/PesquisaGeral.h"

#include "framework/filters/LookupService.h"

#include "framework/errors/ErrorReport.h"
#include "framework/messages/TeBitBtn2.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

#include <memory>

using kavim::widgets::DataMode;

namespace {

using C = EntradaPesquisa::Coluna;

// The catalogue, built once on first use. After the columns, an entry may give the grid column
// that takes the focus and up to two flags. The customers' entry uses the first flag to leave the
// advanced box free, and the operations' entry sets the second one, which aplicaEntrada passes to
// setStretchColumns. An entry found by table name must spell its table exactly as callers pass it.
const std::vector<EntradaPesquisa> &entradas()
{
    static const std::vector<EntradaPesquisa> lista = {
        {"PreparaPesquisaCliente",
         "CLIENTES",
         "Pesquisa de Clientes",
         "CODIGO_CLI",
         {C{"Código", "CODIGO_CLI", 50}, C{"ST", "STATUS_CLI", 20}, C{"Nome", "Nome_CLI", 235},
          C{"Nome Fant", "FANT_CLI", 200}, C{"Ret. ISS", "RET_ISS", 50}, C{"Cidade", "CIDADE_CLI", 100},
          C{"Estado", "ESTADO_CLI", 50}, C{"Bairro", "BAIRRO_CLI", 100}, C{"Endereço", "end_CLI", 180},
          C{"Nº End", "nro_CLI", 50}, C{"CEP", "CEP_CLI", 100}, C{"Fone", "Fone_CLI", 100}, C{"CPF", "CPF_CLI", 100},
          C{"CNPJ", "CGC_CLI", 100}, C{"Insc Est", "insest_CLI", 100}, C{"e-mail", "email", 300}},
         2,
         true},
        {"PreparaPesquisaItem",
         "ITEM",
         "Pesquisa de Tipo de Itens",
         "coditem",
         {C{"Código", "coditem", 80}, C{"ST", "STATUS_ITM", 30}, C{"Nome", "DESCRICAO", 450},
          C{"Unidade", "UNIDADE", 50}, C{"Cód Trib", "CDTRIBI", 50}, C{"CST", "CODTRIBUT", 50},
          C{"Num Orig", "DESCNUM", 50}, C{"Grupo", "GRUPO", 100}, C{"Nome Gru", "desc_gru", 200},
          C{"Saldo", "SALATUAL", 80}, C{"Pr Ven", "Vendanorm", 80}, C{"NCM", "Cod_NCM", 100}},
         2},
        {"PreparaPesquisaVendedor",
         "VENDEDOR",
         "Pesquisa de Vendedores",
         "Codigo_ven",
         {C{"Código", "Codigo_VEN", 50}, C{"ST", "ST", 30}, C{"Nome", "nome_VEN", 250}, C{"% Comissão", "COMISSAO", 70},
          C{"Cidade", "CIDADE_VEN", 150}, C{"Estado", "ESTADO_VEN", 50}, C{"Fone", "Fone_VEN", 100},
          C{"Bairro", "BAIRRO_VEN", 150}, C{"Endereço", "end_VEN", 180}, C{"CEP", "CEP_VEN", 100},
          C{"e-mail", "email", 300}}},
        {"PreparaPesquisaSiestpro",
         "SIESTPRO",
         "Pesquisa de Consultor/Promotor/Coletador",
         "Codigo_pro",
         {C{"Código", "Codigo_pro", 100}, C{"Nome", "nome_pro", 400}, C{"Cidade", "cidade_pro", 400},
          C{"Telefone", "fone_pro", 100}}},
        {"PreparaPesquisaSICADTP",
         "SICADTP",
         "Pesquisa de Tabela de preço",
         "CODIGO_TP",
         {C{"Código", "CODIGO_TP", 100}, C{"Nome Tabela", "nome_tp", 500}}},
        {"PreparaPesquisaGropoProdutos",
         "SIGRUPO",
         "Pesquisa de Grupos de Produtos",
         "Codigo_gru",
         {C{"Código", "Codigo_GRU", 100}, C{"Descrição", "DESC_GRU", 550}}},
        {"PreparaPesquisaUCTABUSERS",
         "UCTABUSERS",
         "Pesquisa de Usuarios",
         "UCIDUSER",
         {C{"Código ", "UCIDUSER", 50}, C{"Nome User", "UCUSERNAME", 250}, C{"Login ", "UCLOGIN", 200},
          C{"E - mail", "UCEMAIL", 200}}},
        {"PreparaPesquisaNUCLEOS",
         "NUCLEOS",
         "Pesquisa de Núcleos",
         "COD_NUCLEO",
         {C{"Código", "COD_NUCLEO", 100}, C{"Descrição", "DESCRICAO", 698}}},
        {"PreparaPesquisaOP_CADPNEU",
         "OP_CADPNEU",
         "Pesquisa de Pneus Cadastrados",
         "COD_PNEU",
         {C{"Código", "COD_PNEU", 50}, C{"Nº Fogo", "NUMPNEU", 50}, C{"Processo", "Desc_Processo", 70},
          C{"Medida", "Desc_medida", 70}, C{"Modelo", "Desc_Modelo", 70}, C{"Cód Cli", "Codigo_cli", 50},
          C{"Nome Cli", "Nome_cli", 250}, C{"Cidade Cli", "Cidade_cli", 250}},
         6},
        {"PreparaPesquisaOP_ENTPNEU",
         "OP_ENTPNEU",
         "Pesquisa de Entrada de Pneus",
         "numcoleta",
         {C{"Código", "COD_ENTRADA", 50}, C{"Nº Coleta", "numcoleta", 100}, C{"Código Cli.", "COD_Cli", 100}}},
        {"PreparaPesquisaOP_PROCESSO",
         "OP_PROCESSO",
         "Pesquisa de Processos Chão de Fábrica",
         "COD_PROCESSO",
         {C{"Código", "COD_PROCESSO", 100}, C{"Descrição", "DESC_PROCESSO", 698}}},
        {"PreparaPesquisaOP_OPERACAO",
         "OP_CADOPERACAO",
         "Pesquisa de Operação",
         "COD_OPERACAO",
         {C{"Código", "COD_OPERACAO", 100}, C{"Descrição", "DESCRICAO", 180}},
         1,
         false,
         true},
        {"PreparaPesquisaOP_MEDIDA",
         "OP_MEDIDA",
         "Pesquisa de Medida Chão de Fábrica",
         "COD_MEDIDA",
         {C{"Código", "COD_MEDIDA", 102}, C{"Descrição", "DESC_MEDIDA", 237}, C{"Nº Aro", "NUMARO", 120},
          C{"Perímetro", "PERIMPNEU", 120}, C{"Tipo de Pneu", "DESC_TP", 200}}},
        {"PreparaPesquisaOP_MODELO",
         "OP_MODELO",
         "Pesquisa de Modelos Chão de Fábrica",
         "COD_MODELO",
         {C{"Código", "COD_MODELO", 100}, C{"Descrição", "DESC_MODELO", 180}, C{"Fabricante", "NOME_FABRIC", 180}}},
        {"PreparaPesquisaOP_DESENHO",
         "OP_DESENHO",
         "Pesquisa de Desenho Chão de Fábrica",
         "COD_DESENHO",
         {C{"Código", "COD_DESENHO", 100}, C{"Descrição", "DESC_DESENHO", 180}, C{"Tp Borracha", "desc_borra", 100}}},
        {"PreparaPesquisaOP_FABRICANTE",
         "OP_FABRICANTE",
         "Pesquisa de Fabricante Chão de Fábrica",
         "COD_FABRIC",
         {C{"Código", "COD_FABRIC", 100}, C{"Nome", "NOME_FABRIC", 180}}},
        {"PreparaPesquisaOP_TPBORRA",
         "OP_TPBORRA",
         "Pesquisa de Tipo de Borracha Chão de Fábrica",
         "COD_BORRA",
         {C{"Código", "COD_BORRA", 100}, C{"Descrição", "DESC_BORRA", 180}}},
        {"PreparaPesquisaOP_TPPNEU",
         "OP_TPPNEU",
         "Pesquisa de Tipo de Pneu Chão de Fábrica",
         "COD_TP",
         {C{"Código", "COD_TP", 100}, C{"Descrição", "DESC_TP", 180}}},
        {"PreparaPesquisaOP_PREMOLD",
         "OP_PREMOLD",
         "Pesquisa de Pré-moldados",
         "COD_PREMOLD",
         {C{"Código", "COD_PREMOLD", 100}, C{"Descrição", "DESC_PREMOLD", 680}}},
        {"PreparaPesquisaOP_AUTOCLAVE",
         "OP_AUTOCLAVE",
         "Pesquisa de Autoclave",
         "COD_AUTOCLAVE",
         {C{"Código", "COD_AUTOCLAVE", 100}, C{"Descrição", "DESC_AUTOCLAVE", 180}}},
        {"PreparaPesquisaOP_MAQRASPA",
         "OP_MAQRASPA",
         "Pesquisa de Maquina de Raspa",
         "COD_MAQ",
         {C{"Código", "COD_MAQ", 100}, C{"Descrição", "DESC_MAQ", 180}}},
        {"PreparaPesquisaOP_FLUXO",
         "OP_FLUXO",
         "Pesquisa de Cadastro de Fluxos",
         "COD_fluxo",
         {C{"Código", "COD_FLUXO", 100}, C{"Descrição", "DESC", 180}}},
        {"PreparaPesquisaOP_NCONF",
         "OP_NCONF",
         "Pesquisa de Danos por não conformidade",
         "COD_NCONF",
         {C{"Código", "COD_NCONF", 50}, C{"Descrição", "DESC_NCONF", 500}}},
        {"PreparaPesquisaOP_DANO",
         "OP_DANO",
         "Pesquisa de Danos de Recusa",
         "COD_DANO",
         {C{"Código", "COD_DANO", 100}, C{"Descrição", "DESC_DANO", 250}, C{"Descrição2", "DESC_DANO2", 250},
          C{"Causa", "CAUSA_DANO", 180}}},
        {"PreparaPesquisaOP_DEFEXAMEINTER",
         "OP_DEFEXAMEINTER",
         "Pesquisa de Defeitos de Exame Intermediario",
         "COD_DEFEITO",
         {C{"Código", "COD_DEFEITO", 100}, C{"Descrição", "DESC_DEF", 180}}},
        {"PreparaPesquisaOP_FORNECEDMP",
         "OP_FORNECEDMP",
         "Pesquisa de Fornecedor MP",
         "COD_FORNECEDMP",
         {C{"Código", "COD_FORNECEDMP", 100}, C{"Descrição", "DESCRICAO", 180}}},
        {"PreparaPesquisaOP_ACESSORIOS",
         "OP_ACESSORIOS",
         "Pesquisa de Acessorios de Pneus",
         "COD_ACES",
         {C{"Código", "COD_ACES", 100}, C{"Descrição", "DESC_ACES", 180}}},
        {"PreparaPesquisaOP_TPACESSORIO",
         "OP_TPACESSORIO",
         "Pesquisa de Tipo de Acessorio",
         "COD_TPACES",
         {C{"Código", "COD_TPACES", 100}, C{"Descrição", "DESCRICAO", 180}}},
    };
    return lista;
}

// Converts the key value into the returned text. A null or invalid value gives an empty string. A
// whole-number double such as 1234.0 becomes "1234", while 12.5 goes through toString unchanged.
QString textoChave(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qlonglong(d)))
            return QString::number(qlonglong(d));
    }
    return v.toString();
}

// Draws the help picture in code: a 22 by 22 transparent pixmap holding an antialiased blue disc
// with a bold white question mark centred on it.
QPixmap imagemAjuda()
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 20, 20);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(1, 1, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

} // namespace

TfrmPesquisaGeral::TfrmPesquisaGeral(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPesquisaGeral"));
    setWindowTitle(QStringLiteral("Pesquisa"));
    resize(900, 520);

    chkRecursoAvancado = new QCheckBox(QString::fromUtf8("Habilitar Filtros e  Recursos Avançados do \"Grid\""), this);
    chkRecursoAvancado->setObjectName(QStringLiteral("chkRecursoAvancado"));
    QFont bold = chkRecursoAvancado->font();
    bold.setBold(true);
    chkRecursoAvancado->setFont(bold);
    cxImage1 = new QLabel(this);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setPixmap(imagemAjuda());
    cxImage1->setCursor(Qt::PointingHandCursor);
    cxImage1->setToolTip(QStringLiteral("Ajuda sobre as funções do grid"));
    // A label has no click signal, so mouse releases on the picture are caught in eventFilter and
    // handled as clicks.
    cxImage1->installEventFilter(this);

    gridPesquisa = new kavim::widgets::FilterGrid(this);
    gridPesquisa->setObjectName(QStringLiteral("gridPesquisa"));
    gridPesquisa->view()->setObjectName(QStringLiteral("gridPesquisaDBTableView1"));
    gridPesquisa->view()->setProperty("kavimOwnEnter", true);
    gridPesquisa->setProperty("kavimOwnEnter", true);
    // Keypad plus and minus on the grid's view are caught in eventFilter, where they move the
    // current row.
    gridPesquisa->view()->installEventFilter(this);

    btn1 = new TeBitBtn2(TeBitBtn2::eConfirmar, this);
    btn1->setObjectName(QStringLiteral("btn1"));
    // Neither button is auto-default, so Enter in the grid reaches the grid's enterPressed signal
    // and is not taken by a focused button.
    btn1->setAutoDefault(false);
    eBitBtn21 = new TeBitBtn2(TeBitBtn2::eFechar, this);
    eBitBtn21->setObjectName(QStringLiteral("eBitBtn21"));
    eBitBtn21->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(chkRecursoAvancado);
    top->addStretch();
    top->addWidget(cxImage1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn1);
    bottom->addWidget(eBitBtn21);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridPesquisa, 1);
    layout->addLayout(bottom);

    connect(btn1, &QPushButton::clicked, this, &TfrmPesquisaGeral::btn1Click);
    connect(eBitBtn21, &QPushButton::clicked, this, &TfrmPesquisaGeral::eBitBtn21Click);
    connect(chkRecursoAvancado, &QCheckBox::toggled, this, &TfrmPesquisaGeral::chkRecursoAvancadoPropertiesChange);
    // Activating a row or pressing Enter in the grid confirms the lookup exactly as btn1 does.
    connect(gridPesquisa, &kavim::widgets::FilterGrid::rowActivated, this, &TfrmPesquisaGeral::btn1Click);
    connect(gridPesquisa, &kavim::widgets::FilterGrid::enterPressed, this, &TfrmPesquisaGeral::btn1Click);

    // The help picture leads to the help window; without one it would lead nowhere.
    cxImage1->setVisible(bool(abreAjudaGrid()));

    // Confirma starts false, so closing the dialog without confirming leaves RetornaChavePesquisa
    // empty.
    Confirma = false; // FormCreate
}

TfrmPesquisaGeral::~TfrmPesquisaGeral() = default;

// Stores the caller's query pointer without taking ownership; executaPesquisa later runs the
// lookup's SQL on that same object.
void TfrmPesquisaGeral::preparaPesquisaGeral(QSqlQuery *DataSet, const QString &TituloPesquisa,
                                             const QString &chavePrimaria)
{
    m_query = DataSet;
    setWindowTitle(TituloPesquisa);
    campoChavePrimaria = chavePrimaria;
}

void TfrmPesquisaGeral::adicionaCampo(const QString &tituloCampo, const QString &Nomecampo, int largura)
{
    gridPesquisa->addColumn(tituloCampo, Nomecampo, largura);
}

// Chooses the SQL for a table name, ignoring case. Five tables get joins that bring in the
// descriptive columns named by their catalogue entry; for example, ITEM joins SIGRUPO to get
// desc_gru. Every other table reads all of its columns through SELECT * FROM and the upper-cased
// name.
QString TfrmPesquisaGeral::sqlPesquisa(const QString &tabela)
{
    const QString t = tabela.toUpper();
    if (t == QLatin1String("ITEM"))
        return QStringLiteral(
                   " SELECT coditem,STATUS_ITM,DESCRICAO, UNIDADE,CDTRIBI,CODTRIBUT,DESCNUM,   GRUPO,desc_gru,"
                   "Vendanorm,Cod_NCM     FROM ") +
               QStringLiteral("ITEM") + QStringLiteral(" INNER JOIN SIGRUPO ON CODIGO_GRU=GRUPO ");
    if (t == QLatin1String("OP_DESENHO"))
        return QStringLiteral(" select d.cod_desenho,d.desc_desenho,b.desc_borra\n from op_desenho d\n"
                              " inner join op_tpborra b on b.cod_borra = d.cod_tpborra");
    if (t == QLatin1String("OP_MEDIDA"))
        return QStringLiteral(" SELECT M.cod_medida,M.desc_medida,M.numaro,M.perimpneu,T.desc_tp\n FROM OP_MEDIDA M\n"
                              " INNER JOIN op_tppneu T ON T.cod_tp = M.cod_tppneu\n ORDER BY COD_MEDIDA");
    if (t == QLatin1String("OP_MODELO"))
        return QStringLiteral(" SELECT M.cod_modelo,M.desc_modelo,F.nome_fabric\n FROM OP_MODELO M\n"
                              " INNER JOIN  op_fabricante f ON F.cod_fabric = M.cod_fabricante");
    if (t == QLatin1String("OP_CADPNEU"))
        return QStringLiteral(
            "SELECT  COD_PNEU,NUMPNEU,Desc_Processo,Desc_medida,Desc_Modelo,Codigo_cli,Nome_cli,"
            "cidade_cli    FROM op_cadpneu P    INNER JOIN op_desenho     D  ON  D.cod_desenho     = "
            "P.cod_desENHO    INNER JOIN op_medidA      M  ON  M.cod_medida      = P.cod_medida    "
            "INNER JOIN op_MODELO      MO ON  Mo.cod_modelo     = P.cod_modelo    INNER JOIN "
            "OP_PROCESSO    PR ON  P.cod_processo    = PR.cod_processo    inner join op_entpneu     e "
            "on  p.cod_entrada=e.cod_entrada    inner join clientes       c on codigo_cli=e.cod_cli ");
    // The name is pasted into the SQL text as it stands, so it must already be a catalogue name or
    // a name checked in preparaPesquisa.
    return QStringLiteral(" SELECT * FROM ") + t;
}

void TfrmPesquisaGeral::executaPesquisa(const QString &tabela)
{
    // The grid is emptied first, so a missing query leaves the dialog with no rows rather than
    // with old ones.
    gridPesquisa->rowsModel()->clear();
    if (!m_query)
        return;
    // The table name comes from the catalogue or from the fixed list of evtBtnPesquisa only.
    const QString sql = sqlPesquisa(tabela);
    // If the caller marked the query as loaded and it is still active, its current result set is
    // reused. Otherwise it is released, switched to forward-only, prepared and run, and a failure
    // throws DatabaseError carrying the driver's error.
    if (!qryCarregado || !m_query->isActive()) {
        m_query->finish();
        m_query->setForwardOnly(true);
        // Prepared, so the query keeps the text exactly as built.
        if (!m_query->prepare(sql) || !m_query->exec())
            throw kavim::errors::DatabaseError(m_query->lastError());
    }
    // A ticked advanced box loads every row at once, which the grid's filters use; an unticked box
    // fetches rows as they are needed.
    const DataMode modo = chkRecursoAvancado->isChecked() ? DataMode::AllRows : DataMode::OnDemand;
    gridPesquisa->setQuery(m_query, modo);
    // An entry without a key field takes the first field of the result. For example, the plain
    // entry for a table whose first column is CODIGO gets CODIGO as its key.
    if (m_chaveDoPrimeiroCampo && !gridPesquisa->rowsModel()->fieldNames().isEmpty())
        campoChavePrimaria = gridPesquisa->rowsModel()->fieldNames().constFirst();
    // Selects the first row and the entry's focus column, so Enter right after loading confirms
    // the top record.
    gridPesquisa->setCurrentRow(0);
    gridPesquisa->setFocusedColumn(colunaFoco);
}

// Empty when the dialog was not confirmed or has no key field. Otherwise the key field's value in
// the current row, converted to text by textoChave.
QString TfrmPesquisaGeral::RetornaChavePesquisa() const
{
    if (campoChavePrimaria.isEmpty() || !Confirma)
        return {};
    return textoChave(gridPesquisa->currentValue(campoChavePrimaria));
}

const std::vector<EntradaPesquisa> &TfrmPesquisaGeral::catalogo()
{
    return entradas();
}

// An exact, case-sensitive match. Given "clientes", this misses the CLIENTES entry, and
// preparaPesquisa then builds the plain entry, with every field, for that name.
const EntradaPesquisa *TfrmPesquisaGeral::entradaDaTabela(const QString &tabela)
{
    for (const EntradaPesquisa &e : entradas())
        if (QLatin1String(e.tabela) == tabela)
            return &e;
    return nullptr;
}

void TfrmPesquisaGeral::aplicaEntrada(const EntradaPesquisa &e, QSqlQuery *query)
{
    // 1. the advanced box: ticked and locked, except for the customers' entry.
    chkRecursoAvancado->setChecked(!e.recursoAvancadoLivre);
    // An entry that does not free the box leaves it ticked and disabled, so its rows are always
    // loaded in full.
    chkRecursoAvancado->setEnabled(e.recursoAvancadoLivre);
    // 2.-4.
    preparaPesquisaGeral(query, QString::fromUtf8(e.titulo), QString::fromLatin1(e.chave));
    // Tested after preparaPesquisaGeral has stored the entry's key, so only an entry with an empty
    // key, such as the plain one, takes the first result field as its key.
    m_chaveDoPrimeiroCampo = campoChavePrimaria.isEmpty();
    for (const auto &c : e.colunas)
        adicionaCampo(QString::fromUtf8(c.titulo), QString::fromLatin1(c.campo), c.largura);
    // Kept for executaPesquisa and showEvent, which put the focus on this column and on its filter
    // cell.
    colunaFoco = e.colunaFoco;
    gridPesquisa->setStretchColumns(e.esticaColunas);
    // 5.
    executaPesquisa(QString::fromLatin1(e.tabela));
}

void TfrmPesquisaGeral::preparaPesquisa(const QString &tabela, QSqlQuery *query)
{
    // Catalogue entries win; for them, the name never passes through the check below.
    if (const EntradaPesquisa *e = entradaDaTabela(tabela)) {
        aplicaEntrada(*e, query);
        return;
    }
    // A register without an entry of its own: every field, the first one as key. The name
    // becomes part of the SQL text, so it must be a plain table name.
    static const QRegularExpression nomeTabela(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!nomeTabela.match(tabela).hasMatch())
        throw kavim::errors::DatabaseError(QStringLiteral("Tabela de pesquisa inválida: \"%1\"").arg(tabela));
    // The upper-cased name gives both the table name and the title, so "op_x" produces the title
    // "Pesquisa de OP_X".
    const QByteArray t = tabela.toUpper().toLatin1();
    const QByteArray titulo = QByteArray("Pesquisa de ") + t;
    // The plain entry points into t and titulo, which are local byte arrays. It is used only
    // inside the call below, and aplicaEntrada copies what it keeps into QStrings before they go
    // out of scope. Its empty key makes the first result field the key, and its empty column list
    // adds no columns.
    const EntradaPesquisa simples{"PreparaPesquisa", t.constData(), titulo.constData(), "", {}, 0};
    aplicaEntrada(simples, query);
}

// Each generated method applies one catalogue entry. The lookup result is dereferenced without a
// check, so every table named in the list below must exist in the catalogue with exactly the same
// spelling.
#define KAVIM_ENTRADA(METODO, TABELA)                                                                                  \
    void TfrmPesquisaGeral::METODO(QSqlQuery *query)                                                                   \
    {                                                                                                                  \
        aplicaEntrada(*entradaDaTabela(QStringLiteral(TABELA)), query);                                                \
    }
// One method per catalogue entry, 28 in all, in catalogue order. Note that the operation method
// reads the table OP_CADOPERACAO.
KAVIM_ENTRADA(PreparaPesquisaCliente, "CLIENTES")
KAVIM_ENTRADA(PreparaPesquisaItem, "ITEM")
KAVIM_ENTRADA(PreparaPesquisaVendedor, "VENDEDOR")
KAVIM_ENTRADA(PreparaPesquisaSiestpro, "SIESTPRO")
KAVIM_ENTRADA(PreparaPesquisaSICADTP, "SICADTP")
KAVIM_ENTRADA(PreparaPesquisaGropoProdutos, "SIGRUPO")
KAVIM_ENTRADA(PreparaPesquisaUCTABUSERS, "UCTABUSERS")
KAVIM_ENTRADA(PreparaPesquisaNUCLEOS, "NUCLEOS")
KAVIM_ENTRADA(PreparaPesquisaOP_CADPNEU, "OP_CADPNEU")
KAVIM_ENTRADA(PreparaPesquisaOP_ENTPNEU, "OP_ENTPNEU")
KAVIM_ENTRADA(PreparaPesquisaOP_PROCESSO, "OP_PROCESSO")
KAVIM_ENTRADA(PreparaPesquisaOP_OPERACAO, "OP_CADOPERACAO")
KAVIM_ENTRADA(PreparaPesquisaOP_MEDIDA, "OP_MEDIDA")
KAVIM_ENTRADA(PreparaPesquisaOP_MODELO, "OP_MODELO")
KAVIM_ENTRADA(PreparaPesquisaOP_DESENHO, "OP_DESENHO")
KAVIM_ENTRADA(PreparaPesquisaOP_FABRICANTE, "OP_FABRICANTE")
KAVIM_ENTRADA(PreparaPesquisaOP_TPBORRA, "OP_TPBORRA")
KAVIM_ENTRADA(PreparaPesquisaOP_TPPNEU, "OP_TPPNEU")
KAVIM_ENTRADA(PreparaPesquisaOP_PREMOLD, "OP_PREMOLD")
KAVIM_ENTRADA(PreparaPesquisaOP_AUTOCLAVE, "OP_AUTOCLAVE")
KAVIM_ENTRADA(PreparaPesquisaOP_MAQRASPA, "OP_MAQRASPA")
KAVIM_ENTRADA(PreparaPesquisaOP_FLUXO, "OP_FLUXO")
KAVIM_ENTRADA(PreparaPesquisaOP_NCONF, "OP_NCONF")
KAVIM_ENTRADA(PreparaPesquisaOP_DANO, "OP_DANO")
KAVIM_ENTRADA(PreparaPesquisaOP_DEFEXAMEINTER, "OP_DEFEXAMEINTER")
KAVIM_ENTRADA(PreparaPesquisaOP_FORNECEDMP, "OP_FORNECEDMP")
KAVIM_ENTRADA(PreparaPesquisaOP_ACESSORIOS, "OP_ACESSORIOS")
KAVIM_ENTRADA(PreparaPesquisaOP_TPACESSORIO, "OP_TPACESSORIO")
#undef KAVIM_ENTRADA

void TfrmPesquisaGeral::btn1Click()
{
    // Set before accept, because RetornaChavePesquisa returns nothing unless Confirma is true.
    Confirma = true;
    accept();
}

void TfrmPesquisaGeral::eBitBtn21Click()
{
    // Clears the rows before closing. Confirma stays false, so any key read afterwards is empty.
    gridPesquisa->rowsModel()->clear();
    reject();
}

void TfrmPesquisaGeral::chkRecursoAvancadoPropertiesChange()
{
    // Applies the new box state to the loaded grid at once, with the same mapping executaPesquisa
    // uses.
    gridPesquisa->setDataMode(chkRecursoAvancado->isChecked() ? DataMode::AllRows : DataMode::OnDemand);
}

// One hook for the whole process, empty until something assigns it. The constructor hides the help
// picture while the hook is empty, so a hook set later shows the picture only on dialogs created
// after that.
std::function<void(QWidget *)> &TfrmPesquisaGeral::abreAjudaGrid()
{
    static std::function<void(QWidget *)> abre;
    return abre;
}

void TfrmPesquisaGeral::cxImage1Click()
{
    // The hook receives the dialog as the parent for the help window.
    if (abreAjudaGrid())
        abreAjudaGrid()(this);
}

void TfrmPesquisaGeral::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow: the grid, its first record, the filter cell of the entry's column.
    gridPesquisa->view()->setFocus();
    // Runs after the base class's showEvent, so the row and the filter cell are set on the visible
    // grid.
    gridPesquisa->setCurrentRow(0);
    gridPesquisa->focusFilterCell(colunaFoco);
}

bool TfrmPesquisaGeral::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the picture counts as a click and is consumed, so nothing else handles it.
    if (watched == cxImage1 && event->type() == QEvent::MouseButtonRelease) {
        cxImage1Click();
        return true;
    }
    if (watched == gridPesquisa->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the keypad's plus and minus keys move the row, one step down or up. The same keys
        // on the main keyboard pass on to the view, for example to type into a filter cell.
        if (key->modifiers() & Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Plus) {
                gridPesquisa->moveCurrentRow(1);
                return true;
            }
            if (key->key() == Qt::Key_Minus) {
                gridPesquisa->moveCurrentRow(-1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs one lookup from start to end and returns the chosen key, or an empty string when the user
// cancels.
QString abrePesquisaGeral(const QString &tabela, QSqlQuery *query, const QString &filtro)
{
    Q_UNUSED(filtro) // no catalogue entry of this system narrows its rows by it
    auto janela = std::make_unique<TfrmPesquisaGeral>(QApplication::activeWindow());
    janela->setWindowModality(Qt::ApplicationModal);
    // false makes executaPesquisa prepare and run the lookup's own SQL on the query, whatever the
    // query held before.
    janela->qryCarregado = false;
    // executaPesquisa switches the query to forward-only, so the caller's setting is saved here
    // and restored after the dialog closes.
    const bool forwardOnly = query ? query->isForwardOnly() : false;
    janela->preparaPesquisa(tabela, query);
    janela->exec();
    // Read before the rows are cleared, since RetornaChavePesquisa takes the key from the grid's
    // current row.
    const QString chave = janela->RetornaChavePesquisa();
    janela->gridPesquisa->rowsModel()->clear();
    if (query) {
        // The query keeps the lookup's SQL text; its cursor is released.
        query->finish();
        query->setForwardOnly(forwardOnly);
    }
    return chave;
}

namespace kavim::lookups {

namespace {
// Adapter that hands the filters' lookup requests to abrePesquisaGeral, with the same table, query
// and filter.
class GeneralLookup final : public filters::LookupService {
public:
    QString open(const QString &table, QSqlQuery *query, const QString &filter) override
    {
        return abrePesquisaGeral(table, query, filter);
    }
};
} // namespace

void installLookupService()
{
    // A function-local static, so the pointer given to setLookupService stays valid for the whole
    // run; repeat calls register the same object again.
    static GeneralLookup lookup;
    filters::setLookupService(&lookup);
}

// Wherever the general lookup is linked in, the filters open it.
[[maybe_unused]] static const bool g_lookupInstalled = (installLookupService(), true);

} // namespace kavim::lookups
