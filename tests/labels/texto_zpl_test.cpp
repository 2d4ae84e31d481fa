// Outside text in ZPL: values never become commands, ^FH fields keep them readable, and a
// template without UTF-8 is logged once.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "labels/modelo_zpl.h"
#include "labels/texto_zpl.h"

using namespace esteira;
using labels::IndicadorHexNaPosicao;
using labels::TextoSeguroZpl;

namespace {

// Without an indicator the characters ^ and ~ are dropped: "A^FS^XA~JA^FDB" becomes "AFSXAJAFDB".
// With '_' they turn into the indicator and their hexadecimal code, _5E and _7E. The indicator
// itself is then escaped too, "sub_total" giving "sub_5Ftotal", or it would start a code of its
// own. Control characters become one blank each, so CR LF gives two.
TEST(TextoSeguroZpl, CommandPrefixesAndControlCharactersNeverPass) {
    const struct {
        const char* texto;
        char indicador;  // 0: the field has no ^FH
        const char* esperado;
    } casos[] = {
        {"Picanha Bovina 1,5 kg", 0, "Picanha Bovina 1,5 kg"},
        {"Contrafilé ção", 0, "Contrafilé ção"},
        {"A^FS^XA~JA^FDB", 0, "AFSXAJAFDB"},
        {"linha\r\nseguinte\tfim\x7f.", 0, "linha  seguinte fim ."},
        {"sub_total", 0, "sub_total"},
        {"A^FS^XA~JA^FDB", '_', "A_5EFS_5EXA_7EJA_5EFDB"},
        {"sub_total 50%", '_', "sub_5Ftotal 50%"},
        {"a\\b^c", '\\', "a\\5Cb\\5Ec"},
        {"pré-etiqueta\n", '_', "pré-etiqueta "},
        {"", '_', ""},
    };
    for (const auto& caso : casos) {
        // The zero in the table stands for an absent indicator, which the function takes as
        // nullopt.
        const std::optional<QChar> indicador =
            caso.indicador ? std::optional<QChar>(QChar(caso.indicador)) : std::nullopt;
        EXPECT_EQ(TextoSeguroZpl(QString::fromUtf8(caso.texto), indicador),
                  QString::fromUtf8(caso.esperado))
            << caso.texto << " / " << (caso.indicador ? caso.indicador : '-');
    }
    // A C1 control character is a blank as well.
    EXPECT_EQ(TextoSeguroZpl(QStringLiteral("a") + QChar(0x85) + u'b'), QStringLiteral("a b"));
}

TEST(TextoSeguroZpl, TheFieldOfAPositionTellsItsHexIndicator) {
    // A bare ^FH means '_', and a character after it replaces that default. Commands count in
    // either case, as [4] shows. ^FS ends the effect, even when no ^FD came between, so [5] has
    // none; [7], in a new label, has none either.
    const QString modelo = QStringLiteral(
        "^XA^FO1,1^FH^FD[1]^FS^FO2,2^FD[2]^FS^FO3,3^FH\\^FD[3]^FS^fh^fd[4]^fs^FH^FS^FD[5]^FS"
        "^FO4,4^FH_^FD[6]^XZ^XA^FD[7]");
    const struct {
        const char* ponto;
        char indicador;
    } casos[] = {{"[1]", '_'}, {"[2]", 0},   {"[3]", '\\'}, {"[4]", '_'},
                 {"[5]", 0},   {"[6]", '_'}, {"[7]", 0}};
    for (const auto& caso : casos) {
        const qsizetype posicao = modelo.indexOf(QLatin1String(caso.ponto));
        // indexOf gives -1 for a marker missing from the template, which would not be a valid
        // position.
        ASSERT_GE(posicao, 0);
        const std::optional<QChar> esperado =
            caso.indicador ? std::optional<QChar>(QChar(caso.indicador)) : std::nullopt;
        EXPECT_EQ(IndicadorHexNaPosicao(modelo, posicao), esperado) << caso.ponto;
    }
}

TEST(TextoSeguroZpl, FilledValuesCannotAddCommandsToTheLabel) {
    const QString modelo = QStringLiteral(
        "^XA^CI28^FO10,10^A0N,30,30^FH^FDLEITURA: <<LEITURA>>^FS"
        "^FO10,60^A0N,30,30^FD<<LEITURA>>^FS^FO10,90^FD<<UNICODE HEX>>^FS^XZ");
    // Holds command prefixes, a line break and the '_' indicator, so that one value tries both the
    // field with ^FH and the one without.
    const QString hostil = QStringLiteral("7891^FS^XA^FO0,0^GB800,800,800^FS~JA\r\n_");
    // "^~" as UTF-16LE in hexadecimal.
    const QString hex = QStringLiteral("5E007E00");
    const QString etiqueta =
        labels::preencherModelo(modelo,
                                {{QStringLiteral("LEITURA"), db::FieldKind::Text},
                                 {QStringLiteral("HEX"), db::FieldKind::Text}},
                                {hostil, hex});
    // Equal counts prove that each ^ in the label comes from the template and none from a value.
    EXPECT_EQ(etiqueta.count(u'^'), modelo.count(u'^'));
    EXPECT_EQ(etiqueta.count(u'~'), 0);
    EXPECT_TRUE(etiqueta.contains(
        QStringLiteral("^FH^FDLEITURA: 7891_5EFS_5EXA_5EFO0,0_5EGB800,800,800_5EFS_7EJA  _5F^FS")))
        << etiqueta.toStdString();
    EXPECT_TRUE(etiqueta.contains(QStringLiteral("^FD7891FSXAFO0,0GB800,800,800FSJA  _^FS")))
        << etiqueta.toStdString();
    // The hexadecimal value is decoded before it is made harmless: it yields "^~", both characters
    // are dropped in a field without ^FH, and the field ends up empty.
    EXPECT_TRUE(etiqueta.contains(QStringLiteral("^FO10,90^FD^FS"))) << etiqueta.toStdString();
}

TEST(TextoSeguroZpl, TemplatesWithoutUtf8AreLoggedOncePerTemplate) {
    const struct {
        const char* modelo;
        bool utf8;
    } casos[] = {
        {"^XA^CI28^FDa^FS^XZ", true},    {"^XA^ci28^FDa^FS^XZ", true},
        {"^XA^FDa^FS^XZ", false},        {"^XA^CI0^FDa^FS^XZ", false},
        {"^XA^CI28^CI27^FDa^XZ", false}, {"^XA^CI27^CI28,1,2^FDa^XZ", true},
        {"^XA^CI280^FDa^XZ", false},
    };
    // The last ^CI decides: CI28 followed by CI27 is not UTF-8, the reverse is. Parameters after
    // the number are allowed, but the number must match whole, so CI280 does not count as 28.
    for (const auto& caso : casos)
        EXPECT_EQ(labels::ModeloSelecionaUtf8(QString::fromLatin1(caso.modelo)), caso.utf8)
            << caso.modelo;

    // Static because a Qt message handler is a plain function pointer, and a lambda that captures
    // cannot become one.
    static QStringList avisos;
    // A static list keeps its content when the test is repeated in the same process.
    avisos.clear();
    const QtMessageHandler anterior =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& contexto, const QString& m) {
            if (QLatin1String(contexto.category) == QLatin1String("esteira.labels.zpl"))
                avisos.append(m);
        });
    const QString semUtf8 = QStringLiteral("^XA^FO5,5^FDTESTE DE AVISO ÚNICO^FS^XZ");
    const QString outro = QStringLiteral("^XA^FO6,6^FDOUTRO MODELO^FS^XZ");
    labels::VerificarCodificacaoModelo(semUtf8);
    labels::VerificarCodificacaoModelo(semUtf8);
    // Filling a template makes the same check, so this is the third use of semUtf8 and must stay
    // silent. Five calls give two warnings: one for semUtf8 and one for outro.
    labels::preencherModelo(semUtf8, {}, {});
    labels::VerificarCodificacaoModelo(QStringLiteral("^XA^CI28^FDok^FS^XZ"));
    labels::VerificarCodificacaoModelo(outro);
    // The handler goes back before the ASSERT, which could otherwise leave it installed for later
    // tests.
    qInstallMessageHandler(anterior);
    ASSERT_EQ(avisos.size(), 2) << avisos.join(u'\n').toStdString();
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("^CI28")));
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("TESTE DE AVISO")));
    EXPECT_TRUE(avisos[1].contains(QStringLiteral("OUTRO MODELO")));
}

}  // namespace
