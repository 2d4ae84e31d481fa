// The error catalogue: the exact messages raised, the two composed ones and the report's rows.

#include <gtest/gtest.h>

#include "host/catalogo_erros.h"

using namespace esteira::host;

namespace {

// A code and the full text expected for it, kept as UTF-16 so the accents do not depend on how
// narrow strings are decoded.
struct Mensagem {
    int codigo;
    const char16_t* texto;
};

// The order matters: the test of the report rows walks this table and the rows side by side. The
// codes run from 1 to 23 and from 9992 to 9999, 31 in all.
const Mensagem kMensagens[] = {
    {1, u"ERROR_0001: Não leitura de pré-etiqueta na balança"},
    {2, u"ERROR_0002: Não leitura de peso na balança"},
    {3, u"ERROR_0003: Peso fora do range ou diferente com o primário"},
    {4, u"ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"},
    {5, u"ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"},
    {6, u"ERROR_0006: Código sem ordem de produção"},
    {7, u"ERROR_0007: Peso médio não coincide com pesagem"},
    {8, u"ERROR_0008: Peso abaixo do permitido"},
    {9, u"ERROR_0009: Peso acima do permitido"},
    {10, u"ERROR_0010: Não leitura de quantidade de peças"},
    {11, u"ERROR_0011: Quantidade de peças abaixo do permitido"},
    {12, u"ERROR_0012: Quantidade de peças acima do permitido"},
    {13, u"ERROR_0013: Quantidade de OP acima do permitido"},
    {14, u"ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática"},
    {15, u"ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos"},
    {16, u"ERROR_0016: Item já concluído!"},
    {17,
     u"ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em "
     u"relação a matéria prima que entrou na produção!"},
    {18, u"ERROR_0018: Coleta de amostra não realizada!"},
    {19, u"ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos."},
    {20, u"ERROR_0020: Caixa selecionada para amostra."},
    {21, u"ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"},
    {22, u"ERROR_0022: Falta pesar o restante da O.P"},
    {23, u"ERROR_0023: Não leitura de pré-etiqueta na Aplipack"},
    {9992, u"ERROR_9992: Erro na impressão da etiqueta testeira"},
    {9993, u"ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente"},
    {9994, u"ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros"},
    {9995, u"ERROR_9995: Tag referente ao servidor divergente ou não parametrizada"},
    {9996,
     u"ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada"},
    {9997, u"ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada"},
    {9998, u"ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada"},
    {9999, u"ERROR_9999: Erro geral"},
};

// The lookup by number and the one by enumerator must give the same text, because the codes reach
// the catalogue both ways.
TEST(CatalogoErros, EveryCodeRaisesItsExactMessage) {
    for (const auto& m : kMensagens) {
        EXPECT_EQ(MensagemErro(m.codigo), QString::fromUtf16(m.texto)) << m.codigo;
        EXPECT_EQ(MensagemErro(static_cast<CodigoErro>(m.codigo)), QString::fromUtf16(m.texto));
    }
    // The values lie around both ranges: 0 and 24 next to the low one, 9991 and 10000 next to the
    // high one. An unknown code gives an empty text, not the general error 9999.
    for (int desconhecido : {0, -1, 24, 100, 9991, 10000})
        EXPECT_TRUE(MensagemErro(desconhecido).isEmpty()) << desconhecido;
}

TEST(CatalogoErros, ComposedMessages) {
    // The catalogue text is kept whole, with its final full stop, and the label's content follows
    // after a colon. That is why "permitidos.:" has both signs.
    EXPECT_EQ(MensagemErro0019(QStringLiteral("000123456000000432")),
              QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de "
                             "caracteres permitidos.: 000123456000000432"));
    // The order number is a QVariant since it may come as an integer or as text; both are printed
    // as they stand.
    struct Caso {
        QVariant op;
        double restante;
        QString kg;
    };
    // The weight is written in the Brazilian way, with a point for thousands, a comma for decimals
    // and two decimal places: 0.456 is rounded to 0,46, and 1234567.891 gets two points.
    const Caso casos[] = {
        {QVariant(qlonglong(4711)), 1234.5, QStringLiteral("1.234,50")},
        {QVariant(qlonglong(12)), 0.456, QStringLiteral("0,46")},
        {QVariant(QStringLiteral("88")), 1234567.891, QStringLiteral("1.234.567,89")},
    };
    // Unlike 0019, this message does not extend the catalogue's text for its code but replaces it
    // with another sentence around the order and the missing weight.
    for (const auto& c : casos)
        EXPECT_EQ(MensagemErro0022(c.op, c.restante),
                  QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + c.op.toString() +
                      QStringLiteral(" ), falta pesar ") + c.kg +
                      QStringLiteral(" Kg, é necessário concluir a mesma!"));
}

TEST(CatalogoErros, ReportRowsFollowTheCatalogueWithout0023) {
    const auto& linhas = LinhasTabelaErros();
    // The 31 messages less 0023. It is an ASSERT because the loop indexes the rows without
    // checking the bound.
    ASSERT_EQ(linhas.size(), 30);
    int i = 0;
    for (const auto& m : kMensagens) {
        // Skipped before the row index advances, so the messages after 23 stay level with their
        // rows: 9992 is compared with row 22.
        if (m.codigo == 23) continue;
        const auto& l = linhas[i++];
        const QString mensagem = QString::fromUtf16(m.texto);
        // The code "ERROR_0001" takes ten characters, and the colon and the blank after it two
        // more. Hence left(10) for the code here and mid(12) for the description below.
        EXPECT_EQ(l.CODIGO, mensagem.left(10));
        // The description is the message without its code, but in three rows.
        switch (m.codigo) {
            // Row 0010 repeats the code inside its description, so the whole message is expected.
            case 10:
                EXPECT_EQ(l.DESCRICAO, mensagem);
                break;
            // Rows 0020 and 0021 are worded differently from the messages raised for the same
            // codes. Changing a message does not change these rows, and the reverse holds too.
            case 20:
                EXPECT_EQ(l.DESCRICAO, QStringLiteral("Caixa selecionada para Coleta de Amostra."));
                break;
            case 21:
                EXPECT_EQ(l.DESCRICAO,
                          QStringLiteral(
                              "O.P já atingiu a quantidade de peso programada para este produto."));
                break;
            default:
                EXPECT_EQ(l.DESCRICAO, mensagem.mid(12)) << m.codigo;
        }
        // Sample texts only for 0001 to 0010; blank cells are null.
        EXPECT_EQ(l.LABEL1.isNull(), m.codigo > 10) << m.codigo;
        EXPECT_EQ(l.LABEL2.isNull(), m.codigo > 10) << m.codigo;
    }
    // In this part of the table the index is the code less one, so rows 0, 1, 4, 5 and 9 are codes
    // 1, 2, 5, 6 and 10. Their labels differ in a few characters only and are compared literally.
    EXPECT_EQ(linhas[0].LABEL1, "CB1_Balanza = 0000000000000000000000 Peso = 12345g");
    EXPECT_EQ(linhas[0].LABEL2, "0000000000000000000000%12345g");
    EXPECT_EQ(linhas[1].LABEL2, "CCCCCCCCCSSSSSSSSSSTPP%00000g");
    EXPECT_EQ(linhas[4].LABEL1, "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g");
    EXPECT_EQ(linhas[5].LABEL2, "CCCCCCCCCSSSSSSSSSSTPP");
    EXPECT_EQ(linhas[9].LABEL2, "CCCCCCCCCSSSSSSSSSST00%12345g");
    // The last row closes the report with the general error, which confirms that the high codes
    // come after the low ones.
    EXPECT_EQ(linhas.last().CODIGO, "ERROR_9999");
}

}  // namespace
