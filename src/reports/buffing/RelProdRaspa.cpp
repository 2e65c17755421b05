// Report 25: the buffing records per day, with the buffing machine, the measured perimeter
// and radius, the pre-cured tread chosen and its design. A buffing record without a tread
// has no design and is left out (the design is joined through the tread).
//
// The rows come ordered by day and, within a day, by tire: the template groups them by day,
// and a group breaks wherever the day changes, so the tire order alone would split one day
// into many groups with wrong counts.

#include "framework/messages/TeBitBtn2.h"
#include "framework/reportwindow/ReportWindow.h"

namespace kavim::reports::buffing {

using namespace kavim::reportwindow;

namespace {

// The period, first to last day of the current month when the window opens; it takes part
// only while both edits hold a date (an emptied edit leaves the period out).
struct PeriodWhenFilled {
    DateRange range;

    void create(FilterForm &form) const { range.create(form); }
    void configure(ReportWindow &w) const { range.configure(w); }
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &problem) const
    {
        if (w.text(range.ini).trimmed().isEmpty() || w.text(range.fim).trimmed().isEmpty())
            return true;
        return range.addCondition(w, sql, problem);
    }
    QStringList controlNames() const { return range.controlNames(); }
};

} // namespace

extern const ReportWindowDefinition relProdRaspa = {
    .number = 25,
    .windowClass = "TfrmRelProdRaspa",
    .caption = "Relatório Operação Raspa",
    .runButton = "btn1",
    .templates = {{":/templates/RelProdRaspa.json", "frxDados"}},
    .datasets = {{.name = "Dados"}},
    .focus = "edtdateini",
    .filters = {PeriodWhenFilled{DateRange{.ini = "edtdateini",
                                           .fim = "edtdatefim",
                                           .labelIni = "Data Inicial:",
                                           .labelFim = "Data Final:",
                                           .condition = " and ra.data between ? and ?"}},
                CodeRange{.ini = "edtpneuini",
                          .fim = "edtpneufim",
                          .labelIni = "Pneu Inicial:",
                          .labelFim = "Pneu Final:",
                          .table = FiltroCodigo::OP_CADPNEU,
                          .condition = " and (ra.cod_pneu between ? and ?) "},
                CodeRange{.ini = "edtrasini",
                          .fim = "edtrasfim",
                          .labelIni = "Raspadeira Inicial:",
                          .labelFim = "Raspadeira Final:",
                          .table = FiltroCodigo::OP_MAQRASPA,
                          .condition = " and (mr.cod_maq between ? and ?) "},
                CodeRange{.ini = "edtpreini",
                          .fim = "edtprefim",
                          .labelIni = "Pre Moldado Inicial:",
                          .labelFim = "Pre Moldado Final:",
                          .table = FiltroCodigo::OP_PREMOLD,
                          .condition = " and (pr.cod_premold between ? and ?) "},
                CodeRange{.ini = "edtNucleoIni",
                          .fim = "edtNucleoFim",
                          .labelIni = "Núcleo Inicial:",
                          .labelFim = "Núcleo Final:",
                          .table = FiltroCodigo::NUCLEOS,
                          .condition = " and p.COD_NUCLEO between (?)and(?) "}},
    .baseSql = " select ra.cod_raspa,ra.cod_pneu,ra.reprocesso,mr.cod_maq,mr.desc_maq,\n"
               "      ra.perimetro,ra.raio,ra.data, ra.hora,\n"
               "      pr.cod_premold,pr.desc_premold,\n"
               "      de.cod_desenho,de.desc_desenho,ra.nome_usuario\n"
               " from op_raspa ra\n"
               "  inner join op_maqraspa mr on mr.cod_maq = ra.maqraspa\n"
               "  LEFT join op_premold pr on pr.cod_premold = ra.cod_premold\n"
               "  inner join op_desenho de on de.cod_desenho = pr.cod_des\n"
               "  inner join op_cadPneu p on p.cod_pneu = ra.cod_pneu\n"
               " where 1=1",
    .closingSql = " order by ra.data,ra.cod_pneu",
    .noRecords = {"Nenhum Registro Localizado", NoRecordsKind::Error},
    .minimumWidth = 560,
    .hooks = {.created = [](ReportWindow &w) { w.closeButton()->setObjectName(QStringLiteral("btn2")); }},
};

} // namespace kavim::reports::buffing
