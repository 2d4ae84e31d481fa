// What a line's stations say together: running since, stopped since, no news, the oldest open
// alarm and the newest label, as a table of cases.
#include <gtest/gtest.h>

#include "quadro_painel.h"

namespace esteira::painel {
namespace {

// A fixed moment, so the cases do not depend on the clock. Times in the table are minutes after
// it.
const QDateTime kBase{QDate(2026, 3, 10), QTime(14, 0, 0)};

// The last update is set one minute after desde, so a result taken from the wrong field shows up:
// the silent station with desde 8 was last heard at 9, and 9 is what its case expects. Silence is
// passed in as a flag, not worked out from a time.
EstadoEstacao estacao(const char* nome, bool executando, int desdeMin, bool semNoticia = false) {
    EstadoEstacao e;
    e.estacao = QString::fromLatin1(nome);
    e.executando = executando;
    e.desde = kBase.addSecs(60 * desdeMin);
    e.atualizadoEm = kBase.addSecs(60 * (desdeMin + 1));
    e.semNoticia = semNoticia;
    return e;
}

// Takes the station by value and hands back the changed copy, so calls can be nested inside the
// table.
EstadoEstacao comAlarme(EstadoEstacao e, const char* alarme, int desdeMin) {
    e.alarme = QString::fromUtf8(alarme);
    e.alarmeDesde = kBase.addSecs(60 * desdeMin);
    return e;
}

EstadoEstacao comEtiqueta(EstadoEstacao e, int emMin) {
    e.ultimaEtiqueta = "^XA^FO10,10^FDx^FS^XZ";
    e.ultimaEtiquetaCaixa = QStringLiteral("12");
    e.ultimaEtiquetaEm = kBase.addSecs(60 * emMin);
    return e;
}

struct Caso {
    const char* nome;
    QList<EstadoEstacao> estacoes;
    Situacao situacao;
    int desdeMin;  // minutes after kBase; -1: none
    const char* alarme;
    const char* alarmeEstacao;
    // Position of the label's station in estacoes, counted from 0, or -1 for no label. In the last
    // case the labels are from minutes 15 and 16, so the second station, 1, is expected.
    int estacaoEtiqueta;
};

// Each row is given to ResumirEstacoes alone, so the cases do not depend on one another or on
// their order.
TEST(ResumoEstacoesTest, LinesStateFromItsStationsRows) {
    const Caso casos[] = {
        {"no station", {}, Situacao::SemEstacao, -1, "", "", -1},
        {"one running", {estacao("A", true, 5)}, Situacao::Executando, 5, "", "", -1},
        {"the first running station's start",
         {estacao("A", true, 9), estacao("B", false, 20), estacao("C", true, 3)},
         Situacao::Executando,
         3,
         "",
         "",
         -1},
        {"all stopped: since the last stop",
         {estacao("A", false, 4), estacao("B", false, 7)},
         Situacao::Parada,
         7,
         "",
         "",
         -1},
        {"a running station gone silent does not run the line",
         {estacao("A", true, 1, true), estacao("B", false, 6)},
         Situacao::Parada,
         6,
         "",
         "",
         -1},
        {"every station silent: since the last news",
         {estacao("A", true, 1, true), estacao("B", false, 8, true)},
         Situacao::SemNoticia,
         9,
         "",
         "",
         -1},
        {"the oldest open alarm; a silent station's alarm is no longer news",
         {comAlarme(estacao("A", true, 1), "Impressora inacessível: tcp://x", 12),
          comAlarme(estacao("B", true, 2), "Controlador desconectado: 1.2.3.4", 10),
          comAlarme(estacao("C", true, 2, true), "Balança sem resposta: COM1", 2)},
         Situacao::Executando,
         1,
         "Controlador desconectado: 1.2.3.4",
         "B",
         -1},
        {"the newest label, also from a silent station",
         {comEtiqueta(estacao("A", true, 1), 15), comEtiqueta(estacao("B", false, 2, true), 16)},
         Situacao::Executando,
         1,
         "",
         "",
         1},
    };
    for (const Caso& c : casos) {
        // Names the case in a failure message, since the cases share the same expectations.
        SCOPED_TRACE(c.nome);
        const ResumoLinha r = ResumirEstacoes(c.estacoes);
        EXPECT_EQ(r.situacao, c.situacao);
        // Minus one stands for no time and is compared with an invalid QDateTime; 0 or more is
        // turned into seconds after kBase.
        EXPECT_EQ(r.desde, c.desdeMin < 0 ? QDateTime() : kBase.addSecs(60 * c.desdeMin));
        EXPECT_EQ(r.alarme, QString::fromUtf8(c.alarme));
        EXPECT_EQ(r.alarmeEstacao, QString::fromUtf8(c.alarmeEstacao));
        EXPECT_EQ(r.estacaoEtiqueta, c.estacaoEtiqueta);
    }
}

}  // namespace
}  // namespace esteira::painel
