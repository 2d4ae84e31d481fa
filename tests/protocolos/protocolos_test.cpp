// Conveyor supplier protocols: each supplier's message turned into a line reading or a
// rejected box with its catalogue code.
#include <gtest/gtest.h>

#include <QList>
#include <QMap>

#include "consulta_teste.h"
#include "protocolos/aplipack.h"
#include "protocolos/asuan.h"
#include "protocolos/linha_generica.h"
#include "protocolos/numeros.h"
#include "protocolos/torfresma.h"

namespace esteira::devices::protocolos {
namespace {

// A one-character string holding U+0000. QString keeps its own length, so the character stays
// inside a joined text instead of ending it, and it adds one to size().
const QString NUL(QChar(u'\0'));

// Line 7 is active and automated; line 8 is not.
ConsultaTeste consultaPadrao() {
    // Each entry pairs the numeric id with its line. Box 4321 can be found by the text id A123456
    // or by the number, and box 99 likewise through B000001.
    ConsultaTeste c;
    c.porIdAlfa.insert(u"A123456"_qs, {4321, 7});
    c.porIdAlfa.insert(u"B000001"_qs, {99, 8});
    c.porId.insert(4321, {4321, 7});
    c.porId.insert(99, {99, 8});
    c.linhas.insert(7, {1, 7000});
    return c;
}

// An Aplipack message: positions 3-9 id, 11-16 product, 17-19 pieces, 21-25 weight.
QString aplipack(const QString& id, const QString& produto, const QString& pecas,
                 const QString& peso) {
    // The fixed positions hold only if the caller passes 7, 6, 3 and 5 characters. Nothing is
    // padded here, so a short weight such as "nan" simply ends the message early.
    return u"AB"_qs + id + u'-' + produto + pecas + u'-' + peso;
}

// Each row also pins the order of the checks through the number of lookups: text faults cost none,
// an unknown box one, an inactive line two.
TEST(Aplipack, MessagesBecomeReadingsOrRejectedBoxes) {
    struct Caso {
        const char* nome;
        QString mensagem;
        int erro;
        // Left empty when the rejected reading is just the message again; the loop then compares
        // with mensagem.
        QString leitura;  // the reading; the raw message when rejected
        int consultas;
    };
    // Worked through: product 000123 is padded to nine digits, id A123456 becomes 4321 padded to
    // ten, pieces 004 follow R1, and 01.50 times 1000 gives 1500g.
    const QString ok = aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs);
    // A bad weight is refused before the first lookup, so those rows expect 0. Letters in the
    // product are noticed only after the box and its line were found, so that row expects 2.
    const QList<Caso> casos = {
        {"box", ok, 0, u"000000123"_qs + u"0000004321"_qs + u"R1004%1500g"_qs, 2},
        {"two decimals", aplipack(u"A123456"_qs, u"123456"_qs, u"012"_qs, u"12.34"_qs), 0,
         u"000123456"_qs + u"0000004321"_qs + u"R1012%12340g"_qs, 2},
        // Zero kilograms pass here; the cycle refuses them.
        {"zero weight", aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"00.00"_qs), 0,
         u"000000123"_qs + u"0000004321"_qs + u"R1004%0g"_qs, 2},
        {"no read", u"NO LEIDO"_qs, codigo::kAplipackNaoLeu, u"NO LEIDO"_qs, 0},
        {"no read inside a message", u"01NO LEIDO 0000"_qs, codigo::kAplipackNaoLeu,
         u"01NO LEIDO 0000"_qs, 0},
        {"no id", u"AB"_qs, codigo::kSemPreEtiqueta, u"AB"_qs, 0},
        // Seven zeros are not the six the check compares with: the lookup refuses them.
        {"seven zeros", aplipack(u"0000000"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs),
         codigo::kCaixaNaoExiste, aplipack(u"0000000"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs), 1},
        {"weight letters",
         aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"ab.cd"_qs),
         codigo::kSemPeso,
         {},
         0},
        {"negative weight",
         aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"-1.50"_qs),
         codigo::kSemPeso,
         {},
         0},
        {"exponent",
         aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"1e+03"_qs),
         codigo::kSemPeso,
         {},
         0},
        {"nan",
         aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"nan"_qs),
         codigo::kSemPeso,
         {},
         0},
        {"two points",
         aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"1.2.3"_qs),
         codigo::kSemPeso,
         {},
         0},
        {"no weight", ok.left(20), codigo::kSemPeso, ok.left(20), 0},
        {"unknown pre-label",
         aplipack(u"Z999999"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs),
         codigo::kCaixaNaoExiste,
         {},
         1},
        {"line not active",
         aplipack(u"B000001"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs),
         codigo::kLinhaInativa,
         {},
         2},
        {"product letters",
         aplipack(u"A123456"_qs, u"12a456"_qs, u"004"_qs, u"01.50"_qs),
         codigo::kSemPreEtiqueta,
         {},
         2},
    };
    for (const Caso& caso : casos) {
        // A new lookup object for each row, because its counter adds up and would carry over into
        // the next row.
        ConsultaTeste consulta = consultaPadrao();
        const ResultadoLeitura r = lerCaixaAplipack(caso.mensagem, consulta);
        EXPECT_EQ(r.erro, caso.erro) << caso.nome;
        // An empty expected reading stands for the message itself, so no row can state that the
        // reading should really be empty.
        EXPECT_EQ(r.leitura, caso.leitura.isEmpty() ? caso.mensagem : caso.leitura) << caso.nome;
        EXPECT_EQ(r.bruto, caso.mensagem) << caso.nome;
        EXPECT_EQ(consulta.consultas, caso.consultas) << caso.nome;
    }
}

TEST(Aplipack, FoundPreLabelAndLineAreHandedToTheCycle) {
    ConsultaTeste consulta = consultaPadrao();
    const ResultadoLeitura r =
        lerCaixaAplipack(aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"01.50"_qs), consulta);
    // ASSERT stops the test here when either part is missing; the lines below dereference both.
    ASSERT_TRUE(r.preEtiqueta && r.linha);
    EXPECT_EQ(r.preEtiqueta->idLinhaProducao, 7);
    EXPECT_EQ(r.linha->imprimeEtiquetaErro, 1);
}

TEST(Aplipack, NulBytesStayInTheRawTextButNotInTheRecordedReading) {
    ConsultaTeste consulta = consultaPadrao();
    // The NUL takes the place of the decimal point, so the weight still fills its five positions
    // and the fault lies in its content, not in its length.
    const QString mensagem =
        aplipack(u"A123456"_qs, u"000123"_qs, u"004"_qs, u"01"_qs + NUL + u"50"_qs);
    const ResultadoLeitura r = lerCaixaAplipack(mensagem, consulta);
    EXPECT_EQ(r.erro, codigo::kSemPeso);
    EXPECT_EQ(r.bruto, mensagem);
    EXPECT_FALSE(r.leitura.contains(NUL));
    // One character shorter: the NUL is dropped, not replaced by a blank or used as the end of the
    // text.
    EXPECT_EQ(r.leitura.size(), mensagem.size() - 1);
}

TEST(Torfresma, TheReadingIsTheMessageWhenItCanBeOne) {
    // 25 characters: nine of product, ten of id, then R1004%. The weight starts right after them.
    const QString preEtiqueta = u"0000001230000004321R1004%"_qs;
    struct Caso {
        const char* nome;
        QString mensagem;
        int erro;
    };
    // The 25 characters alone count as a missing pre-label, while the same text with just "g"
    // after it has a pre-label but no weight. The function gets no lookup object, so these results
    // come from the text alone.
    const QList<Caso> casos = {
        {"reading", preEtiqueta + u"1500g"_qs, 0},
        {"weight with decimals", preEtiqueta + u"1500,5g"_qs, 0},
        {"too short", u"123g"_qs, codigo::kSemPreEtiqueta},
        {"pre-label only", preEtiqueta, codigo::kSemPreEtiqueta},
        {"letters in the id", u"000000123000000432xR1004%1500g"_qs, codigo::kSemPreEtiqueta},
        {"NUL in the product", u"0000"_qs + NUL + u"1230000004321R1004%1500g"_qs,
         codigo::kSemPreEtiqueta},
        {"no weight", preEtiqueta + u"g"_qs, codigo::kSemPeso},
        {"negative weight", preEtiqueta + u"-1500g"_qs, codigo::kSemPeso},
        {"exponent", preEtiqueta + u"1e3g"_qs, codigo::kSemPeso},
        {"inf", preEtiqueta + u"infg"_qs, codigo::kSemPeso},
        {"letters in the weight", preEtiqueta + u"15x0g"_qs, codigo::kSemPeso},
        {"no final g", preEtiqueta + u"1500"_qs, codigo::kSemPeso},
    };
    for (const Caso& caso : casos) {
        const ResultadoLeitura r = lerCaixaTorfresma(caso.mensagem);
        EXPECT_EQ(r.erro, caso.erro) << caso.nome;
        EXPECT_EQ(r.bruto, caso.mensagem) << caso.nome;
        // Accepted and rejected messages are recorded alike, through textoParaEvento. For the row
        // with a NUL the reading is therefore one character shorter than bruto.
        EXPECT_EQ(r.leitura, textoParaEvento(caso.mensagem)) << caso.nome;
    }
}

TEST(Torfresma, RepliesAreSingleByteTextWithoutLineEnd) {
    // The bytes e7 and e3 are ç and ã in Latin-1; in UTF-8 each would take two bytes. Comparing
    // the whole array also proves that no CR or LF follows.
    EXPECT_EQ(respostaAceita(), QByteArray("200: Transa\xe7\xe3o OK"));
    // The expected literal is split after \xf3 because a hex escape takes in every hex digit that
    // follows, and the d of "digo" is one.
    EXPECT_EQ(respostaRejeitada(u"ERROR_0004: Código não gerado no encaixotamento"_qs),
              QByteArray("400: ERROR_0004: C\xf3"
                         "digo n\xe3o gerado no encaixotamento"));
    EXPECT_EQ(textoDoControlador(QByteArray("Transa\xe7\xe3o")), u"Transação"_qs);
}

// Slots of one Asuan box; a missing slot is a failed read.
struct Slots {
    QMap<int, QString> valores;
    // The returned function keeps a pointer to this object, so the Slots must outlive it. A slot
    // absent from the map gives nullopt, a failed read, while a slot present with an empty text is
    // a read that succeeded; the tests expect different results for the two.
    LerSlot leitor() const {
        return [this](int slot) -> std::optional<QString> {
            const auto it = valores.find(slot);
            if (it == valores.end()) return std::nullopt;
            return *it;
        };
    }
};

// Writes the reading as the device would offer it, one character code per slot in decimal: '0'
// becomes "48". Slots beyond the text are present but empty, so they do not count as failed reads.
Slots caixaAsuan(const QString& identificador, const QString& leitura) {
    Slots s;
    s.valores.insert(kSlotIdentificador, identificador);
    // This runs after the identifier is stored, so kSlotIdentificador must lie outside 0 to
    // kSlotsLeitura - 1 or it would be overwritten.
    for (int i = 0; i < kSlotsLeitura; ++i) {
        s.valores.insert(i,
                         i < leitura.size() ? QString::number(leitura.at(i).unicode()) : QString());
    }
    return s;
}

TEST(Asuan, SlotsBecomeTheReadingWhileTheIdentifierIsOne) {
    const QString leitura = u"0000001230000004321R1004%1500g"_qs;
    struct Caso {
        const char* nome;
        Slots entradas;
        int erro;
        QString leitura;
    };
    // The rows from index 3 on start with sound slots and are damaged one by one below, by
    // position. Inserting or moving a row means renumbering those lines. When a slot fails, the
    // expected reading holds the characters gathered before it.
    QList<Caso> casos = {
        {"box", caixaAsuan(u"1"_qs, leitura), 0, leitura},
        {"no box", caixaAsuan(u"0"_qs, leitura), 0, {}},
        {"identifier not exactly 1", caixaAsuan(u"true"_qs, leitura), 0, {}},
        {"identifier unreadable", caixaAsuan(u"1"_qs, leitura), codigo::kTagIdentificador, {}},
        {"empty slot shifts the rest", caixaAsuan(u"1"_qs, leitura), 0,
         leitura.left(5) + leitura.mid(6)},
        {"code 0 pads", caixaAsuan(u"1"_qs, leitura), 0, leitura.left(29)},
        {"not a number", caixaAsuan(u"1"_qs, leitura), codigo::kTagBalanca, leitura.left(3)},
        {"failed read", caixaAsuan(u"1"_qs, leitura), codigo::kTagBalanca, leitura.left(10)},
        {"beyond a character", caixaAsuan(u"1"_qs, leitura), codigo::kTagBalanca, {}},
        {"negative", caixaAsuan(u"1"_qs, leitura), codigo::kTagBalanca, leitura.left(7)},
    };
    // Without the identifier the reader cannot tell whether a box is there, so the result is an
    // error of its own and not the quiet "no box".
    casos[3].entradas.valores.remove(kSlotIdentificador);
    // An empty slot is skipped without leaving a gap: 30 characters become 29, and the sixth is
    // the one lost.
    casos[4].entradas.valores[5] = QString();
    // Slot 29 holds the final g. Code 0 adds nothing there and raises no error, so 29 characters
    // remain.
    casos[5].entradas.valores[29] = u"0"_qs;
    casos[6].entradas.valores[3] = u"4x"_qs;
    casos[7].entradas.valores.remove(10);
    // 70000 is above 65535, the largest value one QChar can hold. It sits in the first slot, so
    // nothing has been gathered yet.
    casos[8].entradas.valores[0] = u"70000"_qs;
    // A number that parses but is below zero is refused too; slots 0 to 6 were already taken,
    // hence left(7).
    casos[9].entradas.valores[7] = u"-48"_qs;
    for (const Caso& caso : casos) {
        const ResultadoLeitura r = lerCaixaAsuan(caso.entradas.leitor());
        EXPECT_EQ(r.erro, caso.erro) << caso.nome;
        EXPECT_EQ(r.leitura, caso.leitura) << caso.nome;
    }
}

TEST(Asuan, SlotsAreNotReadWithoutABox) {
    int lidos = 0;
    // The other slots would answer "48", a valid character, so reading on by mistake would show
    // both in the counter and in a reading that is not empty.
    const ResultadoLeitura r = lerCaixaAsuan([&lidos](int slot) -> std::optional<QString> {
        ++lidos;
        return slot == kSlotIdentificador ? u"0"_qs : u"48"_qs;
    });
    EXPECT_TRUE(r.vazio());
    // The single read is the identifier: it comes first, and any value other than "1" ends the
    // work there.
    EXPECT_EQ(lidos, 1);
}

TEST(LinhaGenerica, PreLabelChecksBeforeWeighing) {
    // The variable has the same name as the namespace with the error codes. In
    // codigo::kSemPreEtiqueta the compiler looks only for namespaces and types before the ::, so
    // both can be used side by side.
    const QString codigo = u"0000001230000004321R1004%"_qs;
    struct Caso {
        const char* nome;
        QString codigo;
        int erro;
        QString leitura;
        QString complemento;
        int consultas;
    };
    const QList<Caso> casos = {
        {"pre-label", codigo, 0, codigo, {}, 2},
        {"24 characters", codigo.left(24), codigo::kTamanhoEtiqueta, kLeituraRejeitada,
         codigo.left(24), 0},
        {"26 characters", codigo + u'9', codigo::kTamanhoEtiqueta, kLeituraRejeitada, codigo + u'9',
         0},
        {"ten zeros",
         u"0000001230000000000R1004%"_qs,
         codigo::kSemPreEtiqueta,
         u"0000001230000000000R1004%"_qs,
         {},
         0},
        {"id not a number",
         u"00000012300000ABC12R1004%"_qs,
         codigo::kSemPreEtiqueta,
         u"00000012300000ABC12R1004%"_qs,
         {},
         0},
        {"unknown pre-label",
         u"0000001230000000055R1004%"_qs,
         codigo::kCaixaNaoExiste,
         u"0000001230000000055R1004%"_qs,
         {},
         1},
        {"line not active",
         u"0000001230000000099R1004%"_qs,
         codigo::kLinhaInativa,
         u"0000001230000000099R1004%"_qs,
         {},
         2},
    };
    for (const Caso& caso : casos) {
        ConsultaTeste consulta = consultaPadrao();
        const ResultadoLeitura r = verificarPreEtiquetaGenerica(caso.codigo, consulta);
        EXPECT_EQ(r.erro, caso.erro) << caso.nome;
        EXPECT_EQ(r.leitura, caso.leitura) << caso.nome;
        EXPECT_EQ(r.complemento, caso.complemento) << caso.nome;
        EXPECT_EQ(consulta.consultas, caso.consultas) << caso.nome;
    }
}

TEST(LinhaGenerica, TheWeightHeldWhenTheWindowClosesEndsTheReading) {
    const QString codigo = u"0000001230000004321R1004%"_qs;
    ConsultaTeste consulta = consultaPadrao();
    const ResultadoLeitura inicio = verificarPreEtiquetaGenerica(codigo, consulta);
    // The next line dereferences linha, and the weighing cases below need a pre-label that was
    // accepted.
    ASSERT_TRUE(inicio.linha);
    EXPECT_EQ(inicio.linha->timeoutPesagem, 7000);

    struct Caso {
        QString peso;
        int erro;
        QString leitura;
    };
    // The weight uses a decimal comma and is multiplied by 1000: 1,234 gives 1234g and 12 gives
    // 12000g. An empty text means no weight was held. On a refused weight the reading stays the
    // bare 25-character code.
    const QList<Caso> casos = {
        {u"1,234"_qs, 0, codigo + u"1234g"_qs}, {u"0,5"_qs, 0, codigo + u"500g"_qs},
        {u"12"_qs, 0, codigo + u"12000g"_qs},   {QString(), codigo::kSemPeso, codigo},
        {u"-1,2"_qs, codigo::kSemPeso, codigo}, {u"nan"_qs, codigo::kSemPeso, codigo},
        {u"1e3"_qs, codigo::kSemPeso, codigo},
    };
    for (const Caso& caso : casos) {
        // The same start result serves every row, so finishing one weighing must not alter it.
        const ResultadoLeitura r = concluirPesagemGenerica(inicio, caso.peso);
        EXPECT_EQ(r.erro, caso.erro) << caso.peso.toStdString();
        EXPECT_EQ(r.leitura, caso.leitura) << caso.peso.toStdString();
    }

    // A box already rejected is not weighed into a reading.
    const ResultadoLeitura rejeitada = verificarPreEtiquetaGenerica(codigo.left(24), consulta);
    // The weight passed is a good one, so only the earlier length error can keep the reading as it
    // was.
    EXPECT_EQ(concluirPesagemGenerica(rejeitada, u"1,234"_qs).leitura, kLeituraRejeitada);
}

TEST(Numeros, OnlyPlainNumbersAreRead) {
    // Blanks around the number and a leading sign are allowed, blanks inside are not. The row of
    // twenty nines does not fit in qint64 and must give nothing instead of a clipped value.
    const QList<std::pair<QString, std::optional<qint64>>> inteiros = {
        {u"12"_qs, 12},
        {u" 7 "_qs, 7},
        {u"-3"_qs, -3},
        {u"+4"_qs, 4},
        {u"1e3"_qs, {}},
        {u"nan"_qs, {}},
        {u"inf"_qs, {}},
        {u"0x10"_qs, {}},
        {QString(), {}},
        {u"-"_qs, {}},
        {u"1 2"_qs, {}},
        {u"1,5"_qs, {}},
        {u"99999999999999999999"_qs, {}},
    };
    // An empty optional differs from one holding 0, so a reader that returned 0 for bad text would
    // fail here.
    for (const auto& [texto, esperado] : inteiros)
        EXPECT_EQ(lerInteiro(texto), esperado) << texto.toStdString();

    // The C function strtod takes nan, inf, 1e3 and 0x1p3 as numbers, so handing the text straight
    // to such a parser would break this loop.
    for (const QString& texto :
         {u"nan"_qs, u"inf"_qs, u"-inf"_qs, u"1e3"_qs, u"0x1p3"_qs, u"1,2,3"_qs}) {
        EXPECT_FALSE(lerNumeroRegional(texto).has_value()) << texto.toStdString();
    }
    EXPECT_EQ(lerNumeroRegional(u"1,5"_qs), 1.5);
}

TEST(TextoParaEvento, DropsNulAndCutsToSize) {
    EXPECT_EQ(textoParaEvento(u"ab"_qs + NUL + u"cd"_qs), u"abcd"_qs);
    EXPECT_EQ(textoParaEvento(QString(300, u'x')).size(), kTamanhoTextoEvento);
    // The order matters: the NUL goes first and the cut comes after, giving "abc". Cutting to
    // three characters first would leave only "ab".
    EXPECT_EQ(textoParaEvento(u"a"_qs + NUL + u"bcdef"_qs, 3), u"abc"_qs);
}

}  // namespace
}  // namespace esteira::devices::protocolos
