// The reports' SQL prepares against the databases built from db/*.sql: a wrong or missing
// column, a column name that two joined tables share where the report writes it
// unqualified, or a type that a union cannot combine fails here. Values typed into the
// filters are placeholders, as the windows bind them.
//
// What the program builds is prepared as the program builds it: every window of the registry
// with all its filters filled, every lookup the filters can open, every code filter's
// existence check. The texts below are those of windows not built yet.

#include "TestSupport.h"

#include "framework/filters/FilterFields.h"
#include "framework/reportwindow/ReportWindow.h"
#include "lookups/PesquisaGeral.h"
#include "reports/Registry.h"
#include "reports/production/relUtil.h"
#include "shareddata/Tsdm1.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <set>

using namespace kavim;
using namespace kavim::filters;

namespace {

// A report text paired with a label, checked only by preparing it against a schema and never
// executed. Both fixed arrays below use this type, one array per database. A text that fails to
// prepare is reported under its label, so a single run lists every broken report by name.
struct ReportSql {
    // Free text placed in front of the driver's error in the failure line. It is not used as a
    // key, so two entries with the same label would both be checked and both reported.
    const char *name;
    // UTF-8 SQL with a ? wherever a window binds a value. It is converted with QString::fromUtf8
    // before preparing, so the accented literals in texts such as the tire history reach the
    // driver as the same characters.
    const char *sql;
};

// The production database.
const ReportSql kProductionSql[] = {
    // Windows not built yet: each family replaces its texts here by its window definitions, which
    // the registry test below then prepares as the program builds them.
    // ---- process map
    {"tire process map",
     "select distinct des.desc_desenho,medd.desc_medida,prex.desc_premold, ocp.cod_pneu ,ocp.operacao Ult_operacao , "
     "ocp.preventrega , epn.dtentrada Data_Entrada, opp.fluxo_processo Processo ,ocp.reprocesso Nun_Reprocesso, "
     "pbp.data Data_prp_Banda ,pbp.hora Hora_prp_Banda ,pbp.reprocesso Reproc_prp_Banda, "
     "rcp.data Data_Rec_Pneu ,rcp.hora Hora_Rec_Pneu ,rcp.reprocesso Reproc_Rec_Pneu, "
     "e_ini.data Data_Exame_Inicial ,e_ini.hora Hora_Exame_Inicial ,e_ini.reprocesso Reproc_Exame_Inicial, "
     "ra.data Data_raspa ,ra.hora Hora_raspa ,ra.reprocesso Reproc_raspa, "
     "ca.data Data_Canaleta ,ca.hora Hora_Canaleta ,ca.reprocesso Reproc_Canaleta, "
     "es.data Data_escareacao ,es.hora Hora_escareacao ,es.reprocesso Reproc_escareacao, "
     "pm.data Data_Prep_machao ,pm.hora Hora_Prep_machao ,pm.reprocesso Reproc_Prep_machao, "
     "am.data Data_Apli_machao ,am.hora Hora_Apli_machao ,am.reprocesso Reproc_Apli_machao, "
     "exi1.data Data_Exame_Inter_1 ,exi1.hora Hora_Exame_Inter_1 ,exi1.reprocesso Reproc_Exame_Inter_1, "
     "apc.data Data_Aplica_Cola ,apc.hora Hora_Aplica_Cola ,apc.reprocesso Reproc_Aplica_Cola, "
     "exi2.data Data_Prep_Exame_Inter_2 ,exi2.hora Hora_Prep_Exame_Inter_2 ,exi2.reprocesso Reproc_Prep_Exame_Inter_2, "
     "ext.data Data_Extrus ,ext.hora Hora_Extrus ,ext.reprocesso Reproc_Extrus, "
     "aplL.data Data_Aplic_Lig ,aplL.hora Hora_Aplic_Lig ,aplL.reprocesso Reproc_Aplic_Lig, "
     "cob.data Data_Cobertura ,cob.hora Hora_Cobertura ,cob.reprocesso Reproc_Cobertura, "
     "mov.data Data_MontaVulcanizacao ,mov.hora Hora_MontaVulcanizacao ,mov.reprocesso Reproc_MontaVulcanizacao, "
     "vul.data Data_Vulcanizacao ,vul.hora Hora_Vulcanizacao ,vul.reprocesso Reproc_Vulcanizacao, "
     "eau.data Data_Ence_auto_clave ,eau.hora Hora_Ence_auto_clave ,eau.reprocesso Reproc_Ence_auto_clave, "
     "ex3.data Data_Exame_inter_3 ,ex3.hora Hora_Exame_inter_3 ,ex3.reprocesso Reproc_Exame_inter_3, "
     "exf.data Data_Exame_Final ,exf.hora Hora_Exame_Final ,exf.reprocesso Reproc_exame_Final, "
     "opp.desc_processo des_processo ,opp.desc_processo des_processo, cli.nome_cli Nome_Cliente ,cli.codigo_cli "
     "Codigo_Cliente "
     "from op_cadpneu ocp\n"
     "left join op_examini e_ini on e_ini.cod_pneu = ocp.cod_pneu -- Exame Inicial\n"
     "left join op_processo opp on opp.cod_processo = ocp.cod_processo "
     "left join op_entpneu epn on epn.cod_entrada = ocp.cod_entrada "
     "left join op_prepbanda pbp on pbp.cod_pneu = ocp.cod_pneu and pbp.reprocesso = ocp.reprocesso "
     "left join op_recexamini rcp on rcp.cod_pneu = ocp.cod_pneu and rcp.reprocesso = ocp.reprocesso "
     "left join op_raspa ra on ra.cod_pneu = ocp.cod_pneu and ra.reprocesso = ocp.reprocesso "
     "left join op_escare es on es.cod_pneu = ocp.cod_pneu and es.reprocesso = ocp.reprocesso "
     "left join op_cancint ca on ca.cod_pneu = ocp.cod_pneu and ca.reprocesso = ocp.reprocesso "
     "left join op_prepmanc pm on pm.cod_pneu = ocp.cod_pneu and pm.reprocesso = ocp.reprocesso "
     "left join op_aplimanc am on am.cod_pneu = ocp.cod_pneu and am.reprocesso = ocp.reprocesso "
     "left join op_examint1 exi1 on exi1.cod_pneu = ocp.cod_pneu and exi1.reprocesso = ocp.reprocesso "
     "left join op_aplicola apc on apc.cod_pneu = ocp.cod_pneu and apc.reprocesso = ocp.reprocesso "
     "left join op_examint2 exi2 on exi2.cod_pneu = ocp.cod_pneu and exi2.reprocesso = ocp.reprocesso "
     "left join op_extrus ext on ext.cod_pneu = ocp.cod_pneu and ext.reprocesso = ocp.reprocesso "
     "left join op_aplic_lig aplL on aplL.cod_pneu = ocp.cod_pneu and aplL.reprocesso = ocp.reprocesso "
     "left join op_cobertura cob on cob.cod_pneu = ocp.cod_pneu and cob.reprocesso = ocp.reprocesso "
     "left join op_montavulca mov on mov.cod_pneu = ocp.cod_pneu and mov.reprocesso = ocp.reprocesso "
     "left join op_vulca vul on vul.cod_pneu = ocp.cod_pneu and vul.reprocesso = ocp.reprocesso "
     "left join op_encautcla eau on eau.cod_pneu = ocp.cod_pneu and eau.reprocesso = ocp.reprocesso "
     "left join op_examint3 ex3 on ex3.cod_pneu = ocp.cod_pneu and ex3.reprocesso = ocp.reprocesso "
     "left join op_examfim exf on exf.cod_pneu = ocp.cod_pneu and exf.reprocesso = ocp.reprocesso "
     "inner join clientes cli on cli.codigo_cli = epn.cod_cli inner join op_desenho des on des.cod_desenho = "
     "ocp.cod_desenho "
     "inner join op_medida medd on medd.cod_medida = ocp.cod_medida left join op_premold prex on prex.cod_premold = "
     "ocp.cod_premold "
     "left join op_prexmed prex2 on prex2.cod_prexmed = prex.cod_premold where 1=1 "
     "and (ocp.cod_pneu BETWEEN  ? and ?)\n and (cli.codigo_cli BETWEEN  ? and ?)\n"},

    // ---- rework check of single tires (every table of the long operation list)
    {"rework pass of a tire", " SELECT REPROCESSO FROM OP_CADPNEU WHERE COD_PNEU = ?"},
    {"operation in a pass", "select count(*) from ("
                            "SELECT COD_PNEU FROM OP_CADPNEU WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXAMINI WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_RECEXAMINI WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_RASPA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_CANCINT WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_ESCARE WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_PREPMANC WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_APLIMANC WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EMISETQ WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_PREPBANDA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXAMINT1 WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_APLICOLA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXAMINT2 WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXTRUS WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_APLIC_LIG WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_COBERTURA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXAMINT3 WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_MONTAVULCA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_VULCA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_INIAUTO WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_ENCAUTCLA WHERE COD_PNEU = ? AND REPROCESSO = ? union all "
                            "SELECT COD_PNEU FROM OP_EXAMFIM WHERE COD_PNEU = ? AND REPROCESSO = ?) x"},


    // ---- patches and stock
    {"recorded stock write-offs",
     " SELECT CODITEM,DESCRICAO, M.CUSTMEDIO,COUNT(M.Cod_pneu)NROPNEUS,SUM(M.qtd)QTDE,unidade FROM op_movimcf  M "
     "INNER JOIN ITEM I ON CODITEM=CODITEM_MOV INNER JOIN OP_CADPNEU PP ON PP.COD_PNEU = M.COD_PNEU WHERE 1=1 "
     "and data BETWEEN ? AND ?\n and m.cod_pneu between ? and ? and CODITEM between ? and ? and PP.COD_NUCLEO between "
     "? and ? "
     "and EFETUADO ='S'  GROUP BY CODITEM,DESCRICAO, M.CUSTMEDIO ,UNIDADE"},
    {"stock write-off switch", " SELECT BAIXA_ESTOQ FROM OP_PARAM "},

    // ---- tire history: the outer query and one member of each event source
    {"tire history",
     "select a.cod_pneu,e.cod_cli,c.nome_cli,v.codigo_ven,v.nome_ven,e.numnota, "
     "e.dtentrada,m.desc_medida,d.desc_desenho,"
     "pr.desc_processo,p.numpneu, a.cod_operacao, iif( a.cod_operacao <> '997', op.descricao, 'Libera/Bloqueia Fluxo') "
     "descricao,"
     "operador,a.reprocesso,a.data, substring(a.hora from 1 for "
     "8)hora,Detalhe,qtdeManc,p.operacao,p.EXP_SAI,p.EXP_ENT, "
     "iif(p.fluxo_liberado='S','Liberado','Bloqueado')fLiberado from ( "
     "select p1.cod_pneu, '100' cod_operacao, p1.reprocesso, e1.dtentrada data, e1.hora, "
     "(e1.cod_usuario||' - '||e1.nome_usuario) operador, ('Nº Coleta: '||p1.numcoleta) Detalhe, 0 qtdeManc "
     "from op_cadpneu p1 inner join op_entpneu e1 on e1.cod_entrada = p1.cod_entrada "
     "union all select h.cod_pneu, '997', 0, h.data, h.hora, h.usuario, "
     "('Fluxo '||iif(h.status = 'S', 'Liberado', 'Bloqueado')||' pelo usuário: '||h.usuario), 0 from hist_lib_flux h "
     "union all select x.cod_pneu, x.cod_operacao, x.reprocesso, x.data, x.hora, (x.cod_usuario||' - "
     "'||x.nome_usuario), "
     "(x.cod_sitpneu||' OBS1: '||o1.cod_obs||' - '||o1.desc_obs), 0 from op_examini x inner join op_cadpneu p2 on "
     "p2.cod_pneu = x.cod_pneu "
     "left join op_obsexameini o1 on o1.cod_obs = p2.cod_obs1 left join op_obsexameini o2 on o2.cod_obs = p2.cod_obs2 "
     "left join op_obsexameini o3 on o3.cod_obs = p2.cod_obs3 "
     "union all select r.cod_pneu, r.cod_operacao, r.reprocesso, r.data, r.hora, (r.cod_usuario||' - "
     "'||r.nome_usuario), "
     "('Nº Raspadeira: '||r.maqraspa||' - Perímetro do Pneu: '||cast(r.perimetro as integer)||' - Raio do Pneu: "
     "'||r.raio||"
     "' - Cód. Pre-mold.:'||iif(r.cod_premold is null, ' REAPROVEITADO ', r.cod_premold||' - '||pm.desc_premold)), 0 "
     "from op_raspa r left join op_premold pm on pm.cod_premold = r.cod_premold "
     "union all select s.cod_pneu, s.cod_operacao, s.reprocesso, s.data, s.hora, (s.cod_usuario||' - "
     "'||s.nome_usuario), "
     "iif(s.cod_sitpneu = 1, 'Pneu aprovado s/ restrição', 'Pneu aprovado c/ exigência de Manchao.'), 0 from op_escare "
     "s "
     "union all select k.cod_pneu, k.cod_operacao, k.reprocesso, k.data, k.hora, (k.cod_usuario||' - "
     "'||k.nome_usuario), "
     "('Quantidade de canaleta: '||k.qtd_can||' - Retira cinta: '||iif(k.retcint = 1, 'Sim', 'Não')), 0 from "
     "op_cancint k "
     "union all select pm2.cod_pneu, pm2.cod_operacao, pm2.reprocesso, pm2.data, pm2.hora, (pm2.cod_usuario||' - "
     "'||pm2.nome_usuario), "
     "('Quantidade de Manchoes: '||pm2.qtd_manc), pm2.qtd_manc from op_prepmanc pm2 "
     "union all select am.cod_pneu, am.cod_operacao, am.reprocesso, am.data, am.hora, (am.cod_usuario||' - "
     "'||am.nome_usuario), "
     "('Manchao(oes)( '||'Cod. manchao: '||trim(am.cod_manc1)||' - '||i1.descricao||' - Qtd: '||am.qtd_manc1||' - "
     "Forn: '||"
     "coalesce(f1.nome_for, '')||')'), 0 from op_aplimanc am left join item i1 on i1.coditem = am.cod_manc1 "
     "left join item_saldo s1 on s1.coditem = am.cod_manc1 left join forneced f1 on f1.codigo_for = s1.ult_forneced1 "
     "union all select ac.cod_pneu, ac.cod_operacao, ac.reprocesso, ac.data, ac.hora, (ac.cod_usuario||' - "
     "'||ac.nome_usuario), "
     "('Forn: '||ac.cod_fornecedmp||' - '||fm.descricao||' , Lote1: '||ac.numlote1||coalesce(' , Lote2: "
     "'||ac.numlote2, '')), 0 "
     "from op_aplicola ac left join op_fornecedmp fm on fm.cod_fornecedmp = ac.cod_fornecedmp "
     "union all select ex.cod_pneu, ex.cod_operacao, ex.reprocesso, ex.data, ex.hora, (ex.cod_usuario||' - "
     "'||ex.nome_usuario), "
     "('Forn: '||ex.cod_fornecedmp||' - '||fx.descricao||' , Lote1: '||ex.numlote1||coalesce(' , Lote2: "
     "'||ex.numlote2, '')), 0 "
     "from op_extrus ex left join op_fornecedmp fx on fx.cod_fornecedmp = ex.cod_fornecedmp "
     "union all select al.cod_pneu, al.cod_operacao, al.reprocesso, al.data, al.hora, (al.cod_usuario||' - "
     "'||al.nome_usuario), "
     "('LIG: '||al.cod_ligacao||', Prod. referente: '||trim(aa.cod_item)||', Lote1: '||al.lote1||coalesce(' , Lote2: "
     "'||al.lote2, '')), 0 "
     "from OP_APLIC_LIG al left join op_acessorios aa on aa.cod_aces = al.cod_ligacao "
     "union all select cb.cod_pneu, cb.cod_operacao, cb.reprocesso, cb.data, cb.hora, (cb.cod_usuario||' - "
     "'||cb.nome_usuario), "
     "('Nº da Roletadeira: '||cb.numroleta||' , Pré-mold.: '||iif(rb.cod_premold is null, ' - ', rb.cod_premold||' - "
     "'||pb.desc_premold)"
     "||coalesce(' , Lote1: '||cb.lote1, '')||coalesce(' , Lote2: '||cb.lote2, '')), 0 from op_cobertura cb "
     "left join op_raspa rb on rb.cod_raspa = cb.cod_raspa left join op_premold pb on pb.cod_premold = rb.cod_premold "
     "union all select mv.cod_pneu, mv.cod_operacao, mv.reprocesso, mv.data, mv.hora, (mv.cod_usuario||' - "
     "'||mv.nome_usuario), "
     "('Envelope: '||mv.numenv||iif(mv.numiner is not null, ' - Inerlope: '||mv.numiner, ' - Saco de Ar: "
     "'||mv.numsaco)||' - Protetor: '||mv.numpro), 0 "
     "from op_montavulca mv "
     "union all select vu.cod_pneu, vu.cod_operacao, vu.reprocesso, vu.data, vu.hora, (vu.cod_usuario||' - "
     "'||vu.nome_usuario), "
     "('Nº AutoClave : '||vu.cod_auto||' - Posiçao Pneu: '||vu.num_ordem), 0 from op_vulca vu "
     "union all select en.cod_pneu, en.cod_operacao, en.reprocesso, en.data, en.hora, (en.cod_usuario||' - "
     "'||en.nome_usuario), "
     "('Nº AutoClave: '||en.cod_auto), 0 from op_encautcla en "
     "union all select e3.cod_pneu, e3.cod_operacao, e3.reprocesso, e3.data, e3.hora, (e3.cod_usuario||' - "
     "'||e3.nome_usuario), "
     "(' - Defeito: '||e3.cod_defeito||' - '||df.desc_def), 0 from op_examint3 e3 left join op_defexameinter df on "
     "df.cod_defeito = e3.cod_defeito "
     "union all select ef.cod_pneu, ef.cod_operacao, ef.reprocesso, ef.data, ef.hora, (ef.cod_usuario||' - "
     "'||ef.nome_usuario), "
     "(ef.cod_sitpneu||' - Defeito: '||ef.cod_defeito), 0 from op_examfim ef "
     "union all select et.cod_pneu, et.cod_operacao, et.reprocesso, et.data, et.hora, (et.cod_usuario||' - "
     "'||et.nome_usuario), '-', 0 "
     "from op_emisetq et "
     "union all select pb2.cod_pneu, pb2.cod_operacao, pb2.reprocesso, pb2.data, pb2.hora, (pb2.cod_usuario||' - "
     "'||pb2.nome_usuario), "
     "('Pré-mold.: '||pb2.cod_premold||' - '||pp.desc_premold||' , Lote1: '||pb2.cod_lote1||coalesce(' , Lote2: "
     "'||pb2.cod_lote2, '')), 0 "
     "from op_prepbanda pb2 left join op_premold pp on pp.cod_premold = pb2.cod_premold "
     "union all select rc.cod_pneu, rc.cod_operacao, rc.reprocesso, rc.data, rc.hora, (rc.cod_usuario||' - "
     "'||rc.nome_usuario), "
     "('Dano: '||rc.cod_recusa1||' - '||d1.desc_dano||coalesce(' , Dano2: '||rc.cod_recusa2||' - '||d2.desc_dano, '')"
     "||' , Origem da 140: '||p3.orig_rec), 0 from op_recexamini rc inner join op_cadpneu p3 on p3.cod_pneu = "
     "rc.cod_pneu "
     "left join op_dano d1 on d1.cod_dano = rc.cod_recusa1 left join op_dano d2 on d2.cod_dano = rc.cod_recusa2 "
     ") a left join op_cadoperacao op on a.cod_operacao = op.cod_operacao inner join op_cadpneu p on a.cod_pneu = "
     "p.cod_pneu "
     "inner join op_entpneu e on p.cod_entrada = e.cod_entrada inner join clientes c on e.cod_cli=c.codigo_cli "
     "inner join vendedor v on e.cod_vendedor=v.codigo_ven inner join op_medida m on p.cod_medida=m.cod_medida "
     "inner join op_desenho d on p.cod_desenho=d.cod_desenho inner join op_processo pr on "
     "p.cod_processo=pr.cod_processo where 1=1 "
     "and a.cod_pneu between (?) and (?) and trim(e.cod_cli) between (?)and(?)  and v.codigo_ven between (?)and(?) "
     "and trim(a.cod_operacao) between (?)and(?)  and p.COD_NUCLEO between (?)and(?)  and e.dtentrada between (?) and "
     "(?) "
     "  order by cod_cli,cod_pneu,data,hora,cod_operacao"},
    {"company row", "select EMPRESA from DADOSSIS"},

    // ---- tires per customer and refused tires per invoice
    {"tires per customer",
     "select c.codigo_cli, c.nome_cli, c.cidade_cli,e.dtentrada, e.numnota, p.cod_pneu, f.nome_fabric, "
     "md.desc_medida,r.nome_pro, "
     "pr.desc_processo, d.desc_desenho, p.numpneu, (e.cod_vendedor||' - '||v.nome_ven)cod_vendedor, "
     "(da.desc_dano||' - '||coalesce(da1.desc_dano,''))danos, ef.data "
     "saidaExamFim,md.cod_medida,pm.largbanda,p.operacao "
     "from clientes c inner join op_entpneu e on c.codigo_cli = e.cod_cli inner join op_cadpneu p on e.cod_entrada = "
     "p.cod_entrada "
     "inner join op_fabricante f on p.cod_fabricante=f.cod_fabric inner join op_modelo m on p.cod_modelo = "
     "m.cod_modelo "
     "inner join op_medida md on p.cod_medida = md.cod_medida inner join op_processo pr on p.cod_processo = "
     "pr.cod_processo "
     "inner join op_desenho d on p.cod_desenho = d.cod_desenho inner join siestpro r on e.cod_repre = r.codigo_pro "
     "inner join vendedor v on e.cod_vendedor=v.codigo_ven left join op_recexamini rec on p.cod_pneu = rec.cod_pneu "
     "and p.reprocesso=rec.reprocesso "
     "left join op_dano da on rec.cod_recusa1=da.cod_dano left join op_dano da1 on rec.cod_recusa2=da1.cod_dano "
     "left join op_examfim ef on p.cod_pneu=ef.cod_pneu and p.reprocesso=ef.reprocesso left join op_premold pm on "
     "p.cod_premold=pm.cod_premold "
     "where 1=1 and rec.data between (?) and (?) and c.codigo_cli between (?) and (?) and e.cod_vendedor between (?) "
     "and (?) "
     "and e.cod_repre between (?) and (?) and pr.cod_processo between (?) and (?) and p.cod_medida between (?) and (?) "
     "and p.cod_desenho between (?) and (?) and da.desc_dano is not null  and p.cod_pneu between (?) and (?) "
     "and p.numpneu between (?) and (?) and pm.largbanda between (?) and (?) and p.COD_FABRICANTE between (?) and (?) "
     "and p.COD_NUCLEO between (?)and(?)  order by c.codigo_cli,cod_pneu "},
    {"refused tires per invoice",
     "select p.cod_pneu,p.NO_NF,p.numpneu,(c.codigo_cli||' - '||c.nome_cli)cliente, "
     "m.desc_medida,p.numrecape,p.dtpro_fic,"
     "c.codigo_cli,(n.cod_nucleo||' - '||n.descricao)nucleo, ( d1.cod_dano|| iif(d2.cod_dano is not null,' , "
     "'||d2.cod_dano,'') )codDano, "
     "( d1.DESC_DANO2|| iif(d2.cod_dano is not null,' , '||d2.DESC_DANO2,'') )descDano from op_cadpneu p "
     "inner join op_entpneu e on p.cod_entrada = e.cod_entrada inner join clientes c on e.cod_cli = c.codigo_cli "
     "inner join op_medida m on p.cod_medida = m.cod_medida inner join op_recexamini r on p.cod_pneu = r.cod_pneu "
     "inner join op_dano d1 on r.cod_recusa1 = d1.cod_dano left join op_dano d2 on r.cod_recusa2 = d2.cod_dano "
     "inner join nucleos n on n.cod_nucleo = p.cod_nucleo where p.operacao=140 and p.NO_NF is not null "
     "and p.cod_pneu between (?) and (?)  and p.cod_nucleo  between (?) and (?)  and c.codigo_cli between (?) and (?) "
     "and p.NO_NF between (?) and (?)  and p.dtpro_fic between (?) and (?)  order by p.NO_NF,c.codigo_cli,P.COD_PNEU "},
    {"tires waiting for their invoice",
     "select p.cod_pneu,p.NO_NF,p.DTPRO_FIC from OP_CADPNEU p inner join op_entpneu e on p.cod_entrada=e.cod_entrada "
     "where ( NO_NF is null or DTPRO_FIC is null ) and OPERACAO =140 and p.cod_pneu between (?) and (?) "
     "and e.cod_cli between (?) and (?) order  by cod_pneu "},
    {"invoice written back", "update OP_CADPNEU set NO_NF = ?, DTPRO_FIC = ? where COD_PNEU = ?"},
    {"tires without invoice", "select cod_pneu,NO_NF,DTPRO_FIC from op_cadpneu where  NO_NF is null"},
    {"damage text column", "SELECT ORIG_DESC_DANO_LAUDO FROM OP_PARAM"},

    // ---- tire labels
    {"final-examination labels",
     "select distinct c.fant_cli nome_cli,c.cidade_cli||'/'||C.estado_cli ESTADO,v.nome_ven,p.cod_pneu,\n"
     "m.desc_medida,p.numpneu,pm.desc_premold,ef.cod_sitpneu,f.nome_fabric, ef.data,substring( ef.hora from 1 for "
     "8)hora,ef.reprocesso, "
     "(d1.cod_dano||' - '||d1.DESC_DANO)dano1,(d2.cod_dano||' - '||d2.DESC_DANO)dano2, "
     "pro.cod_processo,pro.desc_processo,p.obspneu "
     "from op_examfim ef inner join op_cadpneu p on ef.cod_pneu=p.cod_pneu inner join op_entpneu e on "
     "p.cod_entrada=e.cod_entrada "
     "inner join clientes c on e.cod_cli=c.codigo_cli inner join vendedor v on e.cod_vendedor=v.codigo_ven "
     "inner join op_medida m on p.cod_medida=m.cod_medida left join op_prepbanda pb on p.cod_pneu=pb.cod_pneu "
     "left join op_premold pm on pb.cod_premold=pm.cod_premold inner join op_fabricante f on "
     "p.cod_fabricante=f.cod_fabric "
     "left join op_recexamini rec on p.cod_pneu=rec.cod_pneu left join op_dano d1 on rec.cod_recusa1=d1.cod_dano "
     "left join op_dano d2 on rec.cod_recusa2=d2.cod_dano inner join op_processo pro on p.cod_processo = "
     "pro.cod_processo "
     "where 1=1 and p.reprocesso=ef.reprocesso and ef.data between (?)and(?)  and c.codigo_cli between (?)and(?) "
     " and p.cod_pneu between (?)and(?) "},
    {"refusal labels",
     "select c.nome_cli,c.cidade_cli||'/'||C.estado_cli ESTADO,v.nome_ven,p.cod_pneu, "
     "m.desc_medida,p.numpneu,pm.desc_premold,"
     "'9'cod_sitpneu,f.nome_fabric, rec.data,substring( rec.hora from 1 for 8)hora,p.reprocesso, "
     "(d1.cod_dano||' - '||d1.desc_dano)dano1,(d2.cod_dano||' - '||d2.desc_dano)dano2, "
     "pro.cod_processo,pro.desc_processo,p.obspneu "
     "from OP_RECEXAMINI rec inner join op_cadpneu p on rec.cod_pneu=p.cod_pneu inner join op_entpneu e on "
     "p.cod_entrada=e.cod_entrada "
     "inner join clientes c on e.cod_cli=c.codigo_cli inner join vendedor v on e.cod_vendedor=v.codigo_ven "
     "inner join op_medida m on p.cod_medida=m.cod_medida left join op_prepbanda pb on p.cod_pneu=pb.cod_pneu "
     "left join op_premold pm on pb.cod_premold=pm.cod_premold inner join op_fabricante f on "
     "p.cod_fabricante=f.cod_fabric "
     "left join op_dano d1 on rec.cod_recusa1=d1.cod_dano left join op_dano d2 on rec.cod_recusa2=d2.cod_dano "
     "inner join op_processo pro on p.cod_processo = pro.cod_processo where 1=1 and rec.reprocesso=p.reprocesso "
     "and rec.data between (?)and(?)  and p.cod_pneu between (?)and(?) "},
    {"buffing labels",
     "select p.cod_pneu,(c.codigo_cli||' - '||c.fant_cli)cliente,(p.cod_fabricante||' - '||f.nome_fabric)fab, "
     "(m.cod_medida||' - '||m.desc_medida)med, (p.cod_premold||' - '||pm.desc_premold)preMold,r.perimetro, mr.desc_maq "
     "Raspa,"
     "r.data dtRaspa,r.hora hRaspa, (current_date)dEtiqueta,(current_time)hEtiqueta,p.reprocesso from op_cadPneu p "
     "inner join op_entpneu e on p.cod_entrada=e.cod_entrada inner join clientes c on e.cod_cli=c.codigo_cli "
     "inner join op_fabricante f on p.cod_fabricante=f.cod_fabric inner join op_medida m on p.cod_medida=m.cod_medida "
     "inner join op_raspa r on p.cod_pneu=r.cod_pneu and p.reprocesso=r.reprocesso inner join op_premold pm on "
     "pm.cod_premold=r.cod_premold "
     "inner join op_maqraspa mr on r.maqraspa=mr.cod_maq where 1=1 and p.reprocesso = ? and r.data between (?)and(?) "
     " and c.codigo_cli between (?)and(?)  and p.cod_pneu between (?)and(?)  order by cod_pneu "},
    {"label layouts", " SELECT MODELO_ETIQUETA_EXAMF, MODELO_ETIQUETA_RASPA, NOME_CLI_FANT FROM OP_PARAM "},

    // ---- collection labels
    {"collection labels",
     "select p.cod_pneu,(c.codigo_cli||' - '||c.nome_cli)clientes,\n"
     "m.desc_medida,p.numpneu,pr.desc_processo serv,e.numnota nfEnt, d.desc_desenho,f.nome_fabric "
     "marca,v.nome_ven,e.qtdpneu,e.dtentrada, "
     "e.hora,rep.nome_pro,e.numcoleta,p.PREVENTREGA,CODNF_MAN,p.preventrega, md.cod_modelo,md.desc_modelo,"
     "iif(e.CODNF_MAN is not null,e.CODNF_MAN,e.numnota)nf ,p.obspneu from op_entpneu e inner join clientes c on "
     "e.cod_cli=c.codigo_cli "
     "inner join op_cadpneu p on e.cod_entrada=p.cod_entrada inner join op_medida m on p.cod_medida=m.cod_medida "
     "inner join op_processo pr on p.cod_processo=pr.cod_processo inner join op_desenho d on "
     "p.cod_desenho=d.cod_desenho "
     "inner join op_fabricante f on p.cod_fabricante=f.cod_fabric inner join vendedor v on e.cod_vendedor=v.codigo_ven "
     "inner join siestpro rep on e.cod_repre=rep.codigo_pro inner join op_modelo md on md.cod_modelo = p.cod_modelo "
     "where 1=1 "
     "and e.dtentrada between (?)and(?)  and c.codigo_cli between (?)and(?)  and p.cod_pneu between (?)and(?) "
     "and e.numcoleta between (?)and(?)  and v.codigo_ven between (?)and(?)  and rep.codigo_pro  between (?)and(?) "
     " order by p.cod_pneu "},

    // ---- accessories
    {"accessory types", " select * from OP_TPACESSORIO order by COD_TPACES "},
};

// The user-control database.
const ReportSql kUserControlSql[] = {
    {"login of a user", " select UCLOGIN from UCTABUSERS where UCIDUSER = ?"},
    {"system log report",
     "select * from( select tu.uciduser,tu.ucusername,tu.uclogin,ul.nivel, ul.applicationid,ul.msg, "
     "Substring (ul.data from 7 for 2)||'/'||Substring (ul.data from 5 for 2)||+'/'||Substring (ul.data from 1 for 4) "
     "as datacerta, "
     "substring(ul.data from 1 for 8)novadata, substring(ul.data from 9 for 2 )||':'||substring(ul.data from 11 for 2 "
     ")||':'||"
     "substring(ul.data from 13 for 2 ) Hora from uctabusers tu inner join uclog ul on tu.uciduser = ul.iduser ) as tp "
     "where 1=1 "
     "and (novadata between ? and ?)   and (uciduser between ? and ?) and ( uclogin = ? )  "
     "order by uciduser, novadata,applicationid,hora desc"},
    {"log export",
     "select msg, count (*) qtde from uclog u inner join uctabusers uc on uc.uciduser = u.iduser "
     "where (lower(msg) like '%relatório%' or lower(msg) like '%relatorio%' ) and (uc.uciduser between ? and ?) "
     "and (uc.uclogin = ? )  group by msg order by qtde desc "},
};

// Prepares every text of a fixed array on the database at dbPath and returns one "label: driver
// error" line for each text the driver rejects. An empty result means everything prepared. N is
// deduced from the array argument, so arrays of any length can be passed without a separate count.
template <size_t N>
QStringList unpreparable(const QString &dbPath, const ReportSql (&texts)[N])
{
    // The connection is built from the file path here and goes out of scope when the function
    // returns. Each call therefore checks its database on a connection of its own.
    test::DbConnection con(dbPath);
    // If the database cannot be opened, the function returns early with one line holding the
    // connection's error. The caller's emptiness check then fails instead of passing on a list
    // that is empty only because nothing was tried.
    if (!con.isOpen())
        return {con.errorText()};
    // Failures are collected rather than returned at the first one, so a single run names every
    // text that does not prepare.
    QStringList failures;
    // The texts are visited in array order, and the failure lines come out in that same order.
    for (const ReportSql &r : texts) {
        // A new query is made for each text, so the lastError read after a rejected prepare
        // belongs to that text alone.
        QSqlQuery q(con.db());
        // Only prepare is called. Placeholders stay unbound and nothing executes, so the texts
        // need no rows, and the update in the production list changes no data.
        if (!q.prepare(QString::fromUtf8(r.sql)))
            failures << QStringLiteral("%1: %2").arg(QString::fromUtf8(r.name), q.lastError().text());
    }
    // An empty list means every text prepared. Otherwise the list holds one line per rejected
    // text, or the single connection error.
    return failures;
}

// The same check for texts assembled at run time. Each pair holds a label and SQL that are already
// QString, so no UTF-8 conversion is needed.
QStringList unpreparable(const QString &dbPath, const std::vector<std::pair<QString, QString>> &texts)
{
    // The connection is opened per call, as in the array version, so the production and
    // user-control lists each use their own file.
    test::DbConnection con(dbPath);
    // A database that cannot be opened again yields exactly one line, the connection's error,
    // rather than an empty list.
    if (!con.isOpen())
        return {con.errorText()};
    QStringList failures;
    // The structured binding splits each pair into the label used in the message and the SQL
    // handed to prepare.
    for (const auto &[name, sql] : texts) {
        QSqlQuery q(con.db());
        // A rejected text adds a line such as "lookup TABLE: <driver error>" or "window N (class):
        // <driver error>", built from the labels the registry test gives its entries.
        if (!q.prepare(sql))
            failures << QStringLiteral("%1: %2").arg(name, q.lastError().text());
    }
    // Lines follow the order of the input vector.
    return failures;
}

// Every control a filter owns set to a value that makes it add its condition (a range of codes
// from 1 to 999).
void fillEveryFilter(reportwindow::ReportWindow &w)
{
    // The loop walks the filters of the window's definition rather than the window's children, so
    // only controls that some filter names get a value.
    for (const reportwindow::FilterRef &f : w.definition().filters) {
        // For a filter with exactly two controls, the second gets "999" and the first "1", which
        // gives the range 1 to 999. A filter with one control, or with more than two, gets "1" in
        // every text field.
        const QStringList names = f.controlNames();
        for (const QString &name : names) {
            // findChild searches all descendants by object name. If no child matches, c is null,
            // every qobject_cast below returns null, and that name is silently left unfilled.
            QWidget *c = w.findChild<QWidget *>(name);
            // The date control is tested before QLineEdit, so a date control that would also cast
            // to a later type still gets a date rather than text. Every date control gets the same
            // date, so a date range has equal bounds but is still applied.
            if (auto *date = qobject_cast<kavim::widgets::DateEdit *>(c))
                date->setDate(QDate(2026, 3, 1));
            else if (auto *edit = qobject_cast<QLineEdit *>(c))
                edit->setText(names.size() == 2 && name == names[1] ? QStringLiteral("999") : QStringLiteral("1"));
            else if (auto *check = qobject_cast<QAbstractButton *>(c))
                check->setChecked(true);
        }
    }
}

} // namespace

// Every window of the registry, every filter filled, SQL and placeholders as the window builds
// them; every lookup a filter can open; every code filter's existence check.
TEST(ReportSql, WhatTheProgramBuildsPreparesOnTheSchema)
{
    // Each test builds its own databases inside a fresh scratch directory, so rows inserted here
    // are never seen by another test.
    test::ScratchDir dir;
    // The helper returns the path of the created file. An empty path is the failure the next
    // asserts stop on, before anything opens the file.
    const QString production = test::createProductionDb(dir.path());
    // The user-control database sits in the same scratch directory. It receives only the texts
    // routed to it below: the log window, the UCTABUSERS lookup, and any code filter on that
    // table.
    const QString userControl = test::createUserControlDb(dir.path());
    // ASSERT rather than EXPECT, because every later step opens these files.
    ASSERT_FALSE(production.isEmpty());
    ASSERT_FALSE(userControl.isEmpty());
    // Windows that read a register while they assemble their SQL get this database as the
    // program's connection: the daily operations read the operation register, every operation.
    const std::set<int> readRegisters = {31};
    // Windows whose report reads the user-control database (the system log).
    const std::set<int> readUserControl = {13};
    {
        // The connection lives only inside this block, so it is gone before any window or Tsdm1
        // below connects to the same file.
        test::DbConnection con(production);
        // Every code of the long operation list gets a row in the operation register. A window
        // that reads the register while assembling its SQL then finds each operation, and its text
        // covers them all.
        for (int code : relUtil::operacoesListaLonga()) {
            QSqlQuery q(con.db());
            // The code is inserted unquoted through arg, so it goes in as a number. The first
            // failed insert stops the test and shows the driver's message.
            ASSERT_TRUE(q.exec(
                QStringLiteral("insert into op_cadoperacao (cod_operacao, descricao) values (%1, 'op')").arg(code)))
                << q.lastError().text().toStdString();
        }
    }

    // Texts are split by the database they must prepare on. Each entry pairs a label for the
    // failure line with the SQL.
    std::vector<std::pair<QString, QString>> onProduction, onUserControl;
    // One pass per registered window definition. Each window is built, filled and turned into SQL
    // exactly as the program does it.
    for (const auto *def : reports::reportWindowDefinitions()) {
        // dm stays null for windows outside readRegisters. Because it is declared before the
        // window, the window is destroyed first at the end of the iteration, while the connection
        // still exists.
        std::unique_ptr<Tsdm1> dm;
        if (readRegisters.count(def->number)) {
            // Tsdm1 is given the scratch directory, and connectLocal points it at the seeded
            // production file, so the register a window reads is the one filled above.
            dm = std::make_unique<Tsdm1>(dir.path());
            ASSERT_TRUE(dm->connectLocal(production));
        }
        // The window is created with an empty second argument and no parent. The unique_ptr is its
        // only owner, so it is deleted at the end of each iteration.
        std::unique_ptr<QDialog> window(reportwindow::createReportWindow(*def, {}, nullptr));
        // qobject_cast gives null if the factory produced a dialog that is not a ReportWindow. The
        // assert then names the class from the definition.
        auto *w = qobject_cast<reportwindow::ReportWindow *>(window.get());
        ASSERT_TRUE(w) << def->windowClass;
        // Filling has to come before building: with every control set, each filter adds its
        // condition, so the SQL checked is the longest the window can produce.
        fillEveryFilter(*w);
        // The builder accumulates the SQL text and the values bound to its placeholders. Both are
        // read by the expectations below.
        reportwindow::SqlBuilder sql;
        // problem is written only by the standard build. A window with its own hook reports
        // failure through the hook's return value alone.
        reportwindow::FilterProblem problem;
        // A definition with a buildSql hook builds its text through that hook. Every other
        // definition uses the window's standard assembly from its filters.
        if (def->hooks.buildSql)
            ASSERT_TRUE(def->hooks.buildSql(*w, sql)) << def->windowClass;
        else
            ASSERT_TRUE(w->buildStandardSql(sql, problem)) << def->windowClass << ": " << problem.message.toStdString();
        // All filters filled: one placeholder per bound value, and at least one per filter.
        EXPECT_EQ(sql.text().count(QLatin1Char('?')), sql.values().size()) << def->windowClass;
        // This check is on the total count only. With three filters, for example, two range
        // filters adding two values each give four, which already meets the minimum of three. The
        // next statement sends the log window's text to the user-control list and every other
        // window's text to production.
        EXPECT_GE(sql.values().size(), qsizetype(def->filters.size())) << def->windowClass;
        (readUserControl.count(def->number) ? onUserControl : onProduction)
            .push_back({QStringLiteral("window %1 (%2)").arg(def->number).arg(def->windowClass), sql.text()});
    }
    // The lookups a window reaches: the catalogue's and those of the code filters' tables (the
    // other keys evtBtnPesquisa accepts name ERP tables that no window of this system opens).
    QStringList lookups;
    // The tables of the general lookup catalogue, each of which a window's search can open.
    for (const EntradaPesquisa &e : TfrmPesquisaGeral::catalogo())
        lookups << QLatin1String(e.tabela);
    // The tables of the code filters are added too. Many are also in the catalogue.
    for (int i = 0; i < quantidadeFiltros(); ++i)
        lookups << QLatin1String(definicaoFiltroIndice(i).tabela);
    // removeDuplicates keeps the first occurrence, so each table's lookup SQL is prepared once
    // even when both sources list it.
    lookups.removeDuplicates();
    // Only UCTABUSERS is routed to the user-control database. Every other table's lookup SQL goes
    // to production.
    for (const QString &table : lookups)
        (table == QLatin1String("UCTABUSERS") ? onUserControl : onProduction)
            .push_back({QStringLiteral("lookup %1").arg(table), TfrmPesquisaGeral::sqlPesquisa(table)});
    // A second pass over the filter rows, this time configuring each filter to read the existence
    // check it runs on a typed code.
    for (int i = 0; i < quantidadeFiltros(); ++i) {
        const DefinicaoFiltro &row = definicaoFiltroIndice(i);
        // The two edits stand in for a range filter's lower and upper controls. They live only for
        // this iteration.
        ButtonEdit ini, fim;
        QSqlQuery query;
        // The filter is configured on the two edits and the query, with the last argument passed
        // as given. A null result fails the test with the row's table.
        std::unique_ptr<TconfiguraPesquisas> filter(configuraPesquisa(row.filtro, &ini, &fim, &query, 5));
        ASSERT_TRUE(filter) << row.tabela;
        filter->setParent(nullptr); // owned here, not by the edit on the stack
        (QLatin1String(row.tabela) == QLatin1String("UCTABUSERS") ? onUserControl : onProduction)
            .push_back({QStringLiteral("code filter %1").arg(QLatin1String(row.tabela)), filter->sqlVerificacao()});
    }
    // A lower bound on how many texts reach production. If the registry or the filter rows yield
    // fewer, the test stops before preparing anything.
    ASSERT_GE(onProduction.size(), 10u + 30u);

    // Each list is prepared on its own database. The two failure lists are joined, so one run
    // reports problems from both.
    const QStringList failures = unpreparable(production, onProduction) + unpreparable(userControl, onUserControl);
    // All failure lines are printed in a single message, one per line, so every broken window,
    // lookup and code filter appears together.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// Prepares the fixed texts of the windows not built yet, the production array on the production
// file and the user-control array on the user-control file.
TEST(ReportSql, EveryReportQueryPreparesOnTheSchema)
{
    // A separate scratch directory, so the register rows inserted by the registry test are absent
    // here. Preparing needs no rows anyway.
    test::ScratchDir dir;
    const QString production = test::createProductionDb(dir.path());
    const QString userControl = test::createUserControlDb(dir.path());
    ASSERT_FALSE(production.isEmpty());
    ASSERT_FALSE(userControl.isEmpty());

    // Both arrays are checked even if the first yields failures, and their lines are concatenated
    // into one list.
    const QStringList failures = unpreparable(production, kProductionSql) + unpreparable(userControl, kUserControlSql);
    // An empty list means every fixed text prepared on its schema.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// Proves that a broken text really is reported: if prepare never reached the database, both texts
// below would prepare and the count would be zero.
TEST(ReportSql, ACheckAgainstAMissingColumnFails)
{
    // Guards the test above: preparing must really reach the database.
    test::ScratchDir dir;
    // Only the production database is needed, because both broken texts use its tables.
    const QString production = test::createProductionDb(dir.path());
    ASSERT_FALSE(production.isEmpty());
    // One text names a column op_cadpneu lacks. The other selects data unqualified from op_raspa
    // joined with op_vulca, and both of those tables carry a data column, as the process map's
    // ra.data and vul.data show.
    const ReportSql broken[] = {
        {"unknown column", "select cod_pneu, numero_inexistente from op_cadpneu"},
        {"ambiguous column", "select data from op_raspa r inner join op_vulca v on v.cod_pneu = r.cod_pneu"}};
    // The count must be exactly two, not merely nonzero, so each kind of error has to be rejected
    // on its own.
    EXPECT_EQ(unpreparable(production, broken).size(), 2);
}
