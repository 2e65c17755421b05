// The definitions of the ten master-data listing windows: everything in which they differ.
// SQL fragments are fixed text; "cast(? as bigint)" binds a code typed as a number so that it
// compares as a number, also against the text columns of customer and salesman codes.

#include "reports/registers/RelCadastro.h"

#include <cstring>

namespace kavim::registers {

namespace {

using F = FiltroCodigo;
// F and N only shorten the tables below: every code filter names an F enumerator, and most ranges
// are bound as whole numbers.
constexpr TipoValor N = TipoValor::Numero;

// Builds the ten definitions in report-number order. Each initializer lists DefinicaoCadastro's
// members in declaration order, from the report number down to the empresa and periodo flags. Each
// filter follows FiltroFaixa's order: edits, captions, code filter, own lookup, value kind,
// condition, alternative condition, group caption, digit mask. Any reordering of those members
// must be mirrored here.
std::vector<DefinicaoCadastro> montaDefinicoes()
{
    std::vector<DefinicaoCadastro> d;

    // The base text has no WHERE, so the single filter writes its own " where"; with an empty pair
    // the run lists every autoclave, ordered by code. Code lookups use the separate sqlPesquisa
    // query.
    d.push_back({17,
                 "TFrmRelCadAutoClave",
                 "Relatório de Máquinas de AutoClave",
                 ":/templates/RelCadAutoClave.json",
                 "frxReport1",
                 "Dados",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 "sqlPesquisa",
                 "edtini",
                 {{"edtini", "edtfim", "Auto Clave Inicial:", "Auto Clave Final:", F::OP_AUTOCLAVE, nullptr, N,
                   " where au.cod_autoclave between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 " select au.cod_autoclave,au.desc_autoclave,au.numpasini,au.numpasatual,au.qtd_pneu\n"
                 " from op_autoclave au",
                 " order by au.cod_autoclave",
                 "Nenhum Registro Encontrado.",
                 TipoAviso::Aviso,
                 true,
                 false});

    // The base text already ends in "where 1 = 1", so the filter line starts with "and" and needs
    // no alternative. No closing line is given, so no ORDER BY is added.
    d.push_back({18,
                 "TFrmRelCadBorra",
                 "Relatório de Borracha",
                 ":/templates/RelCadBorra.json",
                 "frxReport1",
                 "frxDBDataset1",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 nullptr,
                 {{"edtini", "edtfim", "Borracha Inicial:", "Borracha Final:", F::OP_TPBORRA, nullptr, N,
                   " and tb.cod_borra between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 " select tb.cod_borra,tb.desc_borra\n"
                 " from op_tpborra tb\n"
                 " where 1 = 1",
                 nullptr,
                 "Nenhum Registro encontrado",
                 TipoAviso::Aviso,
                 true,
                 false});

    // Two filters on a base without WHERE: the drawing range writes " where", and the rubber range
    // writes " and" after it, or its alternative " where" when the drawing pair was skipped. Both
    // pairs carry the digits-only mask.
    d.push_back({19,
                 "TFrmRelCadDesenho",
                 "Relatório de Desenho",
                 ":/templates/RelCadDesenho.json",
                 "frxRelatorio",
                 "frxDB_DADOS",
                 "btnVisualiza",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 "edtcodseinf",
                 {{"edtcodseinf", "edtcodsefim", "Desenho Inicial:", "Desenho Final:", F::OP_DESENHO, nullptr, N,
                   " where  cod_desenho between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, true},
                  {"edtborini", "edtbofim", "Borracha Inicial:", "Borracha Final:", F::OP_TPBORRA, nullptr, N,
                   " and cod_borra between cast(? as bigint) and cast(? as bigint)",
                   " where cod_borra between cast(? as bigint) and cast(? as bigint)", nullptr, true}},
                 "select *\n"
                 " from op_desenho de\n"
                 " inner join op_tpborra bo on bo.cod_borra = de.cod_tpborra",
                 " order by cod_borra ",
                 "Nenhum Registro Encontrado",
                 TipoAviso::Informacao,
                 true,
                 false});

    // The date filter is never skipped, so its two-line " where" condition is always present and
    // every later pair uses " and". Client, process and salesman pairs open the window's own
    // lookup on the named table. Tire and collection pairs have neither a lookup nor a code filter
    // and show no button. The caption "Cliente Inicial;" keeps its semicolon on screen but loses
    // it in messages. vn.nome_ven is selected twice, so the second column gets a "_1" suffix.
    d.push_back({20,
                 "TFrmRelCadEntPneu",
                 "Relatorio de Entrada de Pneu",
                 ":/templates/RelCadEntPneu.json",
                 "frx_Relatorio",
                 "dados",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 "edtDataIni",
                 {{"edtDataIni", "edtDataFim", "Data Inicial:", "Data Final:", std::nullopt, nullptr, TipoValor::Data,
                   " where ep.data between (?)\n"
                   " and (?)",
                   nullptr, nullptr, false},
                  {"edtCliIni", "edtCliFim", "Cliente Inicial;", "Cliente Final:", std::nullopt, "CLIENTES", N,
                   " and cli.codigo_cli BETWEEN cast(? as bigint) and cast(? as bigint) ", nullptr, nullptr, false},
                  {"edtProcIni", "edtProcFim", "Processo Inicial:", "Processo Final:", std::nullopt, "OP_PROCESSO", N,
                   " and cop.cod_processo BETWEEN cast(? as bigint) and cast(? as bigint) ", nullptr, nullptr, false},
                  {"edtCodPIni", "edtCodPFim", "Pneu Inicial:", "Pneu Final:", std::nullopt, nullptr, N,
                   " and cp.cod_pneu BETWEEN cast(? as bigint) and cast(? as bigint) ", nullptr, nullptr, false},
                  {"edtColetaIni", "edtColetaFim", "Coleta Inicial:", "Coleta Final:", std::nullopt, nullptr, N,
                   " and CP.numcoleta BETWEEN cast(? as bigint) and cast(? as bigint) ", nullptr, nullptr, false},
                  {"edtVenIni", "edtVEnFin", "Vendedor Inicial:", "Vendedor Final:", std::nullopt, "VENDEDOR", N,
                   " and vn.codigo_ven BETWEEN cast(? as bigint) and cast(? as bigint) ", nullptr, nullptr, false}},
                 " select\n"
                 " cli.codigo_cli,cli.nome_cli,\n"
                 " ep.data,\n"
                 " cp.cod_pneu,cp.cod_entrada, CP.numcoleta,\n"
                 " cop.desc_processo,\n"
                 " vn.nome_ven, vn.nome_ven,rep.nome_pro\n"
                 " from CLIENTES CLI\n"
                 " INNER JOIN op_entpneu EP ON CLI.codigo_cli = EP.cod_cli\n"
                 " INNER JOIN op_cadpneu CP ON EP.cod_entrada = CP.cod_entrada\n"
                 " inner join siestpro rep on ep.cod_repre = rep.codigo_pro\n"
                 " inner join op_processo cop on  CP.cod_processo = cop.cod_processo\n"
                 " inner join vendedor  vn on vn.codigo_ven = ep.cod_vendedor",
                 " order by cli.codigo_cli,CP.numcoleta",
                 "Nenhum Arquivo encontrado",
                 TipoAviso::Informacao,
                 true,
                 true});

    // Same where/and switch as the drawing window: the model range writes "where", and the maker
    // range writes "and" after it, or "where" when alone. These lines carry no leading blank but
    // still sit on lines of their own after the join at '\n'.
    d.push_back({22,
                 "Tfrmrelcadmodelo",
                 "Relatório de Modelo",
                 ":/templates/RelCadModelo.json",
                 "frxRelatorio",
                 "Dados",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 nullptr,
                 {{"edtmodIni", "edtModFim", "Modelo Inicial:", "Modelo Final:", F::OP_MODELO, nullptr, N,
                   " where mo.cod_modelo between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false},
                  {"edtfabini", "edtfabfim", "Fabricante Inicial:", "Fabricante Final:", F::OP_FABRICANTE, nullptr, N,
                   "and fb.cod_fabric between cast(? as bigint) and cast(? as bigint)",
                   "where fb.cod_fabric between cast(? as bigint) and cast(? as bigint)", nullptr, false}},
                 " select mo.cod_modelo,mo.cod_fabricante,mo.desc_modelo,fb.nome_fabric\n"
                 " from op_modelo mo\n"
                 " inner join op_fabricante fb on fb.cod_fabric = mo.cod_fabricante",
                 nullptr,
                 "Nenhum Registro Localizado",
                 TipoAviso::Informacao,
                 true,
                 false});

    // Single range with its own " where" over a base without one; lookups use sqlPesquisa, no edit
    // is focused, and no ORDER BY is added.
    d.push_back({23,
                 "TFrmRelCadMRaspa",
                 "Relatório de Máquina de Raspa",
                 ":/templates/RelCadMRaspa.json",
                 "frxReport1",
                 "frxDBDataset1",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 "sqlPesquisa",
                 nullptr,
                 {{"edtini", "edtfim", "Raspadeira Inicial:", "Raspadeira Final:", F::OP_MAQRASPA, nullptr, N,
                   " where mr.cod_maq between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 "  select mr.cod_maq,mr.desc_maq\n"
                 " from op_maqraspa mr",
                 nullptr,
                 "Nenhum Registro encontrado",
                 TipoAviso::Aviso,
                 true,
                 false});

    // The base ends in "where 1 = 1", so all four lines begin with "and". The product pair is
    // configured by configuraPesquisaProduto and bound as text without a cast, so "0012" stays
    // "0012" when compared with it.coditem. It is still skipped when either edit is empty.
    // fo.descricao and it.descricao share a name, so the second gets a "_1" suffix.
    d.push_back({24,
                 "TFrmRelCadPremoldado",
                 "Pré Moldado",
                 ":/templates/RelCadPremoldado.json",
                 "frxReport1",
                 "Dados",
                 "btn1",
                 "sqlDados",
                 "cdsDados",
                 "sqlPesquisa",
                 "edtcodpreini",
                 {{"edtcodpreini", "edtcodprefim", "Pré-Moldado Inicial:", "Pré-Moldado Final:", F::OP_PREMOLD, nullptr,
                   N, "and pre.cod_premold between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false},
                  {"edtdesini", "edtdesfim", "Desenho Inicial:", "Desenho Final:", F::OP_DESENHO, nullptr, N,
                   "and de.cod_desenho between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false},
                  // The product filter follows the system's product code type (ITEM stands for both rows).
                  {"edtprodini", "edtprodfim", "Produto Inicial:", "Produto Final:", F::ITEM, nullptr, TipoValor::Texto,
                   "and it.coditem between ? and ?", nullptr, nullptr, false},
                  {"edtmedini", "edtmedfim", "Medida Inicial:", "Medida Final:", F::OP_MEDIDA, nullptr, N,
                   "and med.cod_medida between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 "  select pre.cod_premold codigo_Premoldado,pre.largbanda,pre.complem,\n"
                 " pre.desc_premold,pre.numbanrolo,pre.pesobanda,pre.cod_premold,\n"
                 " de.cod_desenho,de.desc_desenho ,\n"
                 " fo.cod_fornecedmp,fo.descricao,\n"
                 " it.coditem,it.descricao,\n"
                 " uni.codigo_uni codunidade,uni.nome_uni unidademedia,\n"
                 " med.cod_medida,med.desc_medida ,COMPBANDA\n"
                 " from op_premold pre\n"
                 " inner join op_desenho de on de.cod_desenho = pre.cod_des\n"
                 " inner join op_fornecedmp fo on fo.cod_fornecedmp = pre.cod_for\n"
                 " inner join item it on pre.cod_prod =  it.coditem\n"
                 " inner join siestuni uni on uni.codigo_uni = pre.cod_medida\n"
                 " inner join op_prexmed prex on pre.cod_premold = prex.cod_pre\n"
                 " inner join  op_medida med on med.cod_medida = prex.cod_med\n"
                 " where 1 = 1",
                 "  order by pre.cod_premold, pre.cod_medida",
                 "Nenhum arquivo encontrado",
                 TipoAviso::Informacao,
                 true,
                 false});

    // select * hands the template the table's own columns. The final edit is named "edtFim", and
    // that spelling is the one findChild and the edit map use.
    d.push_back({26,
                 "TFRMRelCadTpneu",
                 "Relatório de Tipo de Pneu",
                 ":/templates/RelCadTpneu.json",
                 "frxReport1",
                 "frxDBDatasetdados",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 "edtini",
                 {{"edtini", "edtFim", "Tipo Inicial:", "Tipo Final:", F::OP_TPPNEU, nullptr, N,
                   " where cod_tp between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 " select * from op_tppneu",
                 nullptr,
                 "Nenhum Registro localizado",
                 TipoAviso::Informacao,
                 true,
                 false});

    // Both ranges add " and" lines after "where 1 = 1". The no-records message appears as a
    // confirmation-kind box that offers only OK.
    d.push_back({30,
                 "TFrmRelCadMedida",
                 "Relatório de Medida",
                 ":/templates/RelCadMedida.json",
                 "frxRelatorio",
                 "dados",
                 "btn1",
                 "sql_dados",
                 "cds_dados",
                 nullptr,
                 nullptr,
                 {{"edtCMIni", "edtCMfim", "Medida Inicial:", "Medida Final:", F::OP_MEDIDA, nullptr, N,
                   " and me.cod_medida between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false},
                  {"edtTPini", "edtTPfim", "Tipo Pneu Inicial:", "Tipo Pneu Final:", F::OP_TPPNEU, nullptr, N,
                   " and tp.cod_tp between cast(? as bigint) and cast(? as bigint)", nullptr, nullptr, false}},
                 " select me.cod_medida,me.desc_medida,me.numaro,me.pesosaida,me.numlonas,\n"
                 " me.perimpneu,me.exp_dbf,tp.desc_tp,tp.cod_tp\n"
                 " from op_medida me\n"
                 " inner join op_tppneu tp on tp.cod_tp = me.cod_tppneu\n"
                 " where 1 = 1",
                 nullptr,
                 "Nenhum Arquivo encontrado",
                 TipoAviso::Confirmacao,
                 true,
                 false});

    // Both pairs have group captions, so each sits in its own group box under the short captions
    // "Inicial:" and "Final:". The join with dadossis on 1=1 puts that table's columns, empresa
    // among them, on every row, while the empresa flag stays false. "Consulta" is the dataset name
    // read by the flow scripts. o.descricao and oV.descricao collide, so the second is suffixed
    // "_1".
    d.push_back(
        {48,
         "TfrmRelCadFluxo",
         "Relatório de fluxos cadastrados",
         ":/templates/RelCadFluxo.json",
         "frxReport1",
         "Consulta",
         "btnVisualizar",
         "sqlConsulta",
         "cdsConsulta",
         "sqlPesquisa",
         nullptr,
         {{"edtFluxIni", "edtFluxFim", "Inicial:", "Final:", F::OP_FLUXO, nullptr, N,
           " and f.cod_fluxo between cast(? as bigint) and cast(? as bigint)", nullptr, "Filtro de fluxo:", false},
          {"edtOpRIni", "edtOpRFim", "Inicial:", "Final:", F::OP_CADOPERACAO, nullptr, N,
           " and opVop.codoperr between cast(? as bigint) and cast(? as bigint)", nullptr,
           "Filtro de Operação a realizar:", false}},
         " select f.*,opVop.codoperr,o.descricao,opVop.codoperverif,oV.descricao,emp.empresa\n"
         " from op_fluxo f\n"
         " inner join op_operveroper opVop on opVop.codfluxo = f.cod_fluxo\n"
         " inner join op_cadoperacao o on opVop.codoperr = o.cod_operacao\n"
         " inner join op_cadoperacao oV on opVop.codoperverif = oV.cod_operacao\n"
         " inner join dadossis emp on 1=1\n"
         " where 1=1",
         " order by f.cod_fluxo,opVop.codoperr,opVop.codoperverif ",
         "Nenhum registro encontrado!",
         TipoAviso::JanelaKavim,
         false,
         false});
    return d;
}

} // namespace

const std::vector<DefinicaoCadastro> &definicoesCadastro()
{
    // Built on the first call and never changed afterwards, so the addresses returned by
    // definicaoCadastro, and the references windows keep, stay valid until the program ends.
    static const std::vector<DefinicaoCadastro> defs = montaDefinicoes();
    return defs;
}

const DefinicaoCadastro *definicaoCadastro(const char *classe)
{
    // Linear search with strcmp: the match is exact and case-sensitive, so "Tfrmrelcadmodelo"
    // matches only that spelling.
    for (const DefinicaoCadastro &d : definicoesCadastro())
        if (std::strcmp(d.classe, classe) == 0)
            return &d;
    // An unknown class name yields nullptr; callers that dereference the result need a definition
    // for every class they name.
    return nullptr;
}

} // namespace kavim::registers
