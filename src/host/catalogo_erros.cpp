/*
 * Turns numeric error codes into operator messages and into the rows of the error report, both
 * from one constant table. Messages are composed on request by searching the table for the code,
 * while the report rows are converted once and then reused. Some errors add run-time data: two
 * helpers append to the table's text, and the one for code 22 writes its whole sentence itself. A
 * new code therefore needs a table row, and also an enumerator if callers are to name it.
 */
#include "catalogo_erros.h"

#include <array>

#include "regional/regional.h"

namespace esteira::host {

namespace {

// One catalogue entry: the text after "ERROR_nnnn: ", and the report's columns. A null
// description leaves the code out of the report; null sample texts are blank cells.
struct Entrada {
    int codigo;
    const char16_t* texto;
    // Kept apart from texto because the two can differ: code 20 says "Caixa selecionada para
    // amostra." in the message but "Caixa selecionada para Coleta de Amostra." in the report.
    const char16_t* descricao;
    const char16_t* label1;
    const char16_t* label2;
};

// Sample cells shared between rows: codes 3 to 10 use the first text, and codes 3 to 5 and 7 to 9
// the second. Codes 6 and 10 bring their own second sample.
constexpr const char16_t* kLabel1Padrao = u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
constexpr const char16_t* kLabel2Padrao = u"CCCCCCCCCSSSSSSSSSSTPP%12345g";

// The size has to match the rows: 23 codes from 1 to 23 plus 8 from 9992 to 9999 make 31. A size
// too small does not compile; one too large leaves a trailing entry with code 0 and null texts,
// which MensagemErro(0) would then find. The order here is also the order of the report.
constexpr std::array<Entrada, 31> kCatalogo{{
    {1, u"Não leitura de pré-etiqueta na balança", u"Não leitura de pré-etiqueta na balança",
     u"CB1_Balanza = 0000000000000000000000 Peso = 12345g", u"0000000000000000000000%12345g"},
    {2, u"Não leitura de peso na balança", u"Não leitura de peso na balança",
     u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g", u"CCCCCCCCCSSSSSSSSSSTPP%00000g"},
    {3, u"Peso fora do range ou diferente com o primário",
     u"Peso fora do range ou diferente com o primário", kLabel1Padrao, kLabel2Padrao},
    {4, u"Código não gerado no encaixotamento (Caixa não existe)",
     u"Código não gerado no encaixotamento (Caixa não existe)", kLabel1Padrao, kLabel2Padrao},
    {5, u"Código com etiqueta de caixa gerada (Caixa já utilizada)",
     u"Código com etiqueta de caixa gerada (Caixa já utilizada)", kLabel1Padrao, kLabel2Padrao},
    {6, u"Código sem ordem de produção", u"Código sem ordem de produção", kLabel1Padrao,
     u"CCCCCCCCCSSSSSSSSSSTPP"},
    {7, u"Peso médio não coincide com pesagem", u"Peso médio não coincide com pesagem",
     kLabel1Padrao, kLabel2Padrao},
    {8, u"Peso abaixo do permitido", u"Peso abaixo do permitido", kLabel1Padrao, kLabel2Padrao},
    {9, u"Peso acima do permitido", u"Peso acima do permitido", kLabel1Padrao, kLabel2Padrao},
    {10, u"Não leitura de quantidade de peças", u"ERROR_0010: Não leitura de quantidade de peças",
     kLabel1Padrao, u"CCCCCCCCCSSSSSSSSSST00%12345g"},
    {11, u"Quantidade de peças abaixo do permitido", u"Quantidade de peças abaixo do permitido",
     nullptr, nullptr},
    {12, u"Quantidade de peças acima do permitido", u"Quantidade de peças acima do permitido",
     nullptr, nullptr},
    {13, u"Quantidade de OP acima do permitido", u"Quantidade de OP acima do permitido", nullptr,
     nullptr},
    {14, u"Linha de produção não está ativa ou não pertence a linha automática",
     u"Linha de produção não está ativa ou não pertence a linha automática", nullptr, nullptr},
    {15, u"Utilização de peso padrão fora do limite mínimo e máximo permitidos",
     u"Utilização de peso padrão fora do limite mínimo e máximo permitidos", nullptr, nullptr},
    {16, u"Item já concluído!", u"Item já concluído!", nullptr, nullptr},
    {17,
     u"Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
     u"matéria prima que entrou na produção!",
     u"Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
     u"matéria prima que entrou na produção!",
     nullptr, nullptr},
    {18, u"Coleta de amostra não realizada!", u"Coleta de amostra não realizada!", nullptr,
     nullptr},
    {19, u"Layout de etiqueta com diferença no tamanho de caracteres permitidos.",
     u"Layout de etiqueta com diferença no tamanho de caracteres permitidos.", nullptr, nullptr},
    {20, u"Caixa selecionada para amostra.", u"Caixa selecionada para Coleta de Amostra.", nullptr,
     nullptr},
    {21, u"Esta O.P já atingiu a quantidade de peso programada para este produto!",
     u"O.P já atingiu a quantidade de peso programada para este produto.", nullptr, nullptr},
    {22, u"Falta pesar o restante da O.P", u"Falta pesar o restante da O.P", nullptr, nullptr},
    {23, u"Não leitura de pré-etiqueta na Aplipack", nullptr, nullptr, nullptr},
    {9992, u"Erro na impressão da etiqueta testeira", u"Erro na impressão da etiqueta testeira",
     nullptr, nullptr},
    {9993, u"Erro ao montar estrutura de leitura: Quantidade de tag's divergente",
     u"Erro ao montar estrutura de leitura: Quantidade de tag's divergente", nullptr, nullptr},
    {9994, u"Erro ao buscar nomes da tag's na tabela de parâmetros",
     u"Erro ao buscar nomes da tag's na tabela de parâmetros", nullptr, nullptr},
    {9995, u"Tag referente ao servidor divergente ou não parametrizada",
     u"Tag referente ao servidor divergente ou não parametrizada", nullptr, nullptr},
    {9996, u"Tag referente ao identificador de leitura divergente ou não parametrizada",
     u"Tag referente ao identificador de leitura divergente ou não parametrizada", nullptr,
     nullptr},
    {9997, u"Tag referente aos dados da balança divergente ou não parametrizada",
     u"Tag referente aos dados da balança divergente ou não parametrizada", nullptr, nullptr},
    {9998, u"Tag referente a confirmação de leitura divergente ou não parametrizada",
     u"Tag referente a confirmação de leitura divergente ou não parametrizada", nullptr, nullptr},
    {9999, u"Erro geral", u"Erro geral", nullptr, nullptr},
}};

QString codigoTexto(int codigo) {
    // Pads with zeros to at least four digits: 7 gives "ERROR_0007" and 9992 gives "ERROR_9992".
    return QStringLiteral("ERROR_%1").arg(codigo, 4, 10, QLatin1Char('0'));
}

QString texto(const char16_t* t) {
    // fromUtf16 without a length reads up to the terminating zero, so the table needs no lengths.
    // A null pointer becomes a null QString, the report's blank cell.
    return t ? QString::fromUtf16(t) : QString();
}

}  // namespace

QString MensagemErro(int codigo) {
    // A linear search over the short table, where the first match wins, so codes must stay unique.
    // Code 8 gives "ERROR_0008: Peso abaixo do permitido"; code 24 matches nothing and gives an
    // empty string.
    for (const Entrada& e : kCatalogo)
        if (e.codigo == codigo) return codigoTexto(codigo) + QStringLiteral(": ") + texto(e.texto);
    return {};
}

QString MensagemErro(CodigoErro codigo) {
    // The cast selects the int overload; without it this function would call itself endlessly.
    return MensagemErro(static_cast<int>(codigo));
}

QString MensagemErro0019(const QString& textoLido) {
    // The constant already ends in a full stop, so reading "ABC" ends the message with
    // "permitidos.: ABC".
    return MensagemErro(CodigoErro::Erro0019) + QStringLiteral(": ") + textoLido;
}

QString MensagemErroBancoInacessivel() {
    // The result is "ERROR_9999: Erro geral - Banco de dados inacessível".
    return MensagemErro(CodigoErro::Erro9999) + QStringLiteral(" - Banco de dados inacessível");
}

QString MensagemErro0022(const QVariant& idTabelaPcp, double restanteKg) {
    // This wording is independent of the table, so editing the row for code 22 does not change it.
    // For id 512 and 12.5 kg, with a decimal comma, the middle reads "A O.P ( 512 ), falta pesar
    // 12,50 Kg".
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + idTabelaPcp.toString() +
           QStringLiteral(" ), falta pesar ") +
           regional::formatNumber(restanteKg, QStringLiteral("#,##0.00")) +
           QStringLiteral(" Kg, é necessário concluir a mesma!");
}

const QList<LinhaTabelaErros>& LinhasTabelaErros() {
    // Built on the first call, which C++ makes thread-safe for a local static, and never changed
    // afterwards, so the returned reference stays valid between calls.
    static const QList<LinhaTabelaErros> linhas = [] {
        QList<LinhaTabelaErros> out;
        // Code 23 has a null description and is skipped, so the 31 entries yield 30 rows.
        for (const Entrada& e : kCatalogo)
            if (e.descricao)
                out.append(
                    {codigoTexto(e.codigo), texto(e.descricao), texto(e.label1), texto(e.label2)});
        return out;
    }();
    return linhas;
}

}  // namespace esteira::host
