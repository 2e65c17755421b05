/*
 * Defines the shared word lists the simulation draws names, companies and cities from. Every pick
 * is an index chosen by the seeded generator from 0 to the list's size minus one, so reordering,
 * adding or removing an entry changes the plant produced by the same seed. People, customers and
 * logins take their text from the name lists, customers from the company lists, and each customer
 * keeps a city as an index into the city list.
 */
#include "plantgen/PlantNames.h"

namespace kavim::plantgen::names {

// personName picks one of these uniformly; loginOf keeps the first word only, lowercases it,
// decomposes it and drops every non-ASCII character, so "Antônio" with id 7 becomes "antonio7".
const QStringList firstNames = {
    QStringLiteral("João"),      QStringLiteral("José"),    QStringLiteral("Antônio"),   QStringLiteral("Francisco"),
    QStringLiteral("Carlos"),    QStringLiteral("Paulo"),   QStringLiteral("Pedro"),     QStringLiteral("Lucas"),
    QStringLiteral("Luiz"),      QStringLiteral("Marcos"),  QStringLiteral("Luís"),      QStringLiteral("Gabriel"),
    QStringLiteral("Rafael"),    QStringLiteral("Daniel"),  QStringLiteral("Marcelo"),   QStringLiteral("Bruno"),
    QStringLiteral("Eduardo"),   QStringLiteral("Felipe"),  QStringLiteral("Raimundo"),  QStringLiteral("Rodrigo"),
    QStringLiteral("Maria"),     QStringLiteral("Ana"),     QStringLiteral("Francisca"), QStringLiteral("Antônia"),
    QStringLiteral("Adriana"),   QStringLiteral("Juliana"), QStringLiteral("Márcia"),    QStringLiteral("Fernanda"),
    QStringLiteral("Patrícia"),  QStringLiteral("Aline"),   QStringLiteral("Sebastião"), QStringLiteral("Joaquim"),
    QStringLiteral("Cláudio"),   QStringLiteral("Fábio"),   QStringLiteral("Sérgio"),    QStringLiteral("Vinícius"),
    QStringLiteral("Conceição"), QStringLiteral("Lúcia"),   QStringLiteral("Mônica"),    QStringLiteral("Débora"),
};

// Used for person names and as the family word of company names; person customers draw a second
// one here, giving three-word names.
const QStringList lastNames = {
    QStringLiteral("Silva"),      QStringLiteral("Santos"),    QStringLiteral("Oliveira"),  QStringLiteral("Souza"),
    QStringLiteral("Rodrigues"),  QStringLiteral("Ferreira"),  QStringLiteral("Alves"),     QStringLiteral("Pereira"),
    QStringLiteral("Lima"),       QStringLiteral("Gomes"),     QStringLiteral("Ribeiro"),   QStringLiteral("Carvalho"),
    QStringLiteral("Araújo"),     QStringLiteral("Gonçalves"), QStringLiteral("Conceição"), QStringLiteral("Simões"),
    QStringLiteral("Magalhães"),  QStringLiteral("Brandão"),   QStringLiteral("Falcão"),    QStringLiteral("Assunção"),
    QStringLiteral("Guimarães"),  QStringLiteral("Sebastião"), QStringLiteral("Antunes"),   QStringLiteral("Moraes"),
    QStringLiteral("Teixeira"),   QStringLiteral("Barbosa"),   QStringLiteral("Rocha"),     QStringLiteral("Dias"),
    QStringLiteral("Nascimento"), QStringLiteral("Cardoso"),   QStringLiteral("Mendes"),    QStringLiteral("Castro"),
};

// The full company name uses the whole entry, but the trade name keeps only its first word, so
// "Comércio de Grãos" contributes "Comércio".
const QStringList companyWords = {
    QStringLiteral("Transportes"),   QStringLiteral("Transportadora"), QStringLiteral("Logística"),
    QStringLiteral("Expresso"),      QStringLiteral("Rodoviário"),     QStringLiteral("Comércio de Grãos"),
    QStringLiteral("Agropecuária"),  QStringLiteral("Mineração"),      QStringLiteral("Construtora"),
    QStringLiteral("Distribuidora"), QStringLiteral("Auto Viação"),    QStringLiteral("Cerâmica"),
};

// Appended only to the full company name, never to the trade name.
const QStringList companySuffixes = {
    QStringLiteral("Ltda."),  QStringLiteral("S.A."),         QStringLiteral("ME"),
    QStringLiteral("EIRELI"), QStringLiteral("& Cia. Ltda."), QStringLiteral("Ltda. - EPP"),
};

// Customers store the position in this list, and their nucleus is 1 + position % reg::nuclei, so
// moving a city also moves its customers to another nucleus.
const std::vector<City> cities = {
    {"Curitiba", "PR"},
    {"Ponta Grossa", "PR"},
    {"Maringá", "PR"},
    {"Londrina", "PR"},
    {"Cascavel", "PR"},
    {"Guarapuava", "PR"},
    {"São José dos Pinhais", "PR"},
    {"Joinville", "SC"},
    {"Chapecó", "SC"},
    {"Lages", "SC"},
    {"Florianópolis", "SC"},
    {"Porto Alegre", "RS"},
    {"Passo Fundo", "RS"},
    {"Caxias do Sul", "RS"},
    {"São Paulo", "SP"},
    {"Ribeirão Preto", "SP"},
    {"Presidente Prudente", "SP"},
    {"Sorocaba", "SP"},
    {"Campo Grande", "MS"},
    {"Dourados", "MS"},
};

} // namespace kavim::plantgen::names
