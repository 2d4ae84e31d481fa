#pragma once

// A line of the demo plant run from the station window with the real reading thread, as an
// operator runs it: the window shown with its log followed, the line chosen, "Iniciar" pressed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <optional>

#include "espera.h"
#include "ganchos.h"
#include "host/guarda_evento.h"
#include "sql_teste.h"
#include "station/ciclo/ciclo_producao.h"
#include "station/janela/producao_automatizada.h"
#include "station/leitura/thread_leitura.h"

namespace esteira::station::teste {

inline const QString kLinhaTorfresma = QStringLiteral("ESTEIRA 03 - TORFRESMA");

// Line 3's controller is a Torfresma controller listening on 127.0.0.1:porta; with
// imprimeEtiquetaErro, the line prints (1) or does not print (0) a label for a rejected box.
inline void apontarLinhaTorfresma(quint16 porta, std::optional<int> imprimeEtiquetaErro = {}) {
    QString sql = QStringLiteral(
                      "update kesto_pcp.linha_producao set host_automatizacao = '127.0.0.1',"
                      " port_automatizacao = %1")
                      .arg(porta);
    if (imprimeEtiquetaErro)
        sql += QStringLiteral(", imprime_etiqueta_erro = %1").arg(*imprimeEtiquetaErro);
    test::sql(sql + QStringLiteral(" where id_linha_producao = 3"));
}

// While it lives, the station's window runs the real reading thread and cycle, and its warnings and
// the exceptions its event guard catches go to `mensagens`. When it goes, a running line is stopped
// as the operator stops it, its thread waited for, the window closed and the hooks put back.
class LinhaNaJanela {
public:
    LinhaNaJanela() : avisos_([this](const host::Aviso& a) { mensagens.append(a.texto); }) {
        host::DefinirTratadorExcecao(
            [this](const std::exception& e) { mensagens.append(host::MensagemExcecao(e)); });
    }
    ~LinhaNaJanela() {
        fechar();
        host::DefinirTratadorExcecao({});
    }
    LinhaNaJanela(const LinhaNaJanela&) = delete;
    LinhaNaJanela& operator=(const LinhaNaJanela&) = delete;

    // A new station window (as a new station process finds the plant), its log going to `log`,
    // with `linha` chosen in the list as the operator chooses it.
    void abrir(const QString& linha = kLinhaTorfresma) {
        janela = new TF_ProducaoAutomatizada(TThreadLeitura::fabrica(&CicloProducao::criar));
        janela->show();
        QObject::connect(&janela->estado(), &EstadoEstacao::linhasMonitoragem, janela,
                         [this](const QStringList& l) { log += l; });
        janela->estado().definirMonitorando(true);
        auto* linhas = janela->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
        const int i = linhas->findText(linha);
        ASSERT_GE(i, 0) << linha.toStdString();
        linhas->setCurrentIndex(i);
        emit linhas->activated(i);
        botao = janela->findChild<QPushButton*>(QStringLiteral("btnInicio"));
    }
    // Presses "Iniciar"; whether the line runs.
    bool iniciar() {
        botao->click();
        return botao->text() == QStringLiteral("Parar");
    }
    // Stops a running line, waits for its reading thread to end and closes the window.
    void fechar() {
        if (botao && botao->text() == QStringLiteral("Parar")) botao->click();
        EXPECT_TRUE(test::ate([] { return !ThreadLeituraAtual; }));
        delete janela.data();
    }

    QStringList mensagens;  // warnings and caught exceptions, in order
    QStringList log;        // the station's monitoring log
    QPointer<TF_ProducaoAutomatizada> janela;
    QPointer<QPushButton> botao;

private:
    test::GuardaAvisos avisos_;
};

}  // namespace esteira::station::teste
