#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "db/query.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/thread_leitura_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTcpSocket;
class QTimer;
class QToolButton;

namespace esteira::station {

class EstadoLinhaAutomatizada;
class FaixaAlarme;
class ModeloRegistros;
class PainelContadores;
class PainelUltimaEtiqueta;
class VigiaImpressora;

// The automated production station: line and date choice, start and stop of the line's reading
// thread, status line, the day's records with errors coloured, and the monitoring log. A view:
// what the reading thread uses sits in estado() and is safe to use from its thread. Its controls
// carry the names of the station's form as object names.
class TF_ProducaoAutomatizada : public QWidget {
    Q_OBJECT
public:
    // `fabrica` creates the reading thread of each start; without one a start is refused with
    // an error.
    explicit TF_ProducaoAutomatizada(FabricaThread fabrica = {}, QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    EstadoEstacao& estado() { return *estado_; }

    void AtualizarBotaoInicio();
    // Puts the window into the running or the stopped state. A start that fails before the
    // thread runs leaves the window stopped.
    void AlterarEstadoProcesso(bool iniciar);
    void ExecutarDepoisThread(QObject* Sender);
    void Monitoragem(const QString& FMsg) { estado_->Monitoragem(FMsg); }
    void btnatualizarClick();
    // Reads the current line's counters for the chosen date and shows them beside the grid.
    void atualizarContadores();
    // The restart of TimerThread: stops the current thread and starts a new one.
    void TimerThreadTimer();
    void LimparDadosLeitura(ThreadLeituraBase* thread);
    // Replaces the factory of the reading threads of the next starts.
    void definirFabricaThread(FabricaThread fabrica) { fabricaThread_ = std::move(fabrica); }
    // True when a TCP connection to AAddress:APort opens within 200 ms (released at once).
    static bool PortIsOpen(int APort, const QString& AAddress);

signals:
    // The reading thread ended with a failure and no restart: only the operator can start the
    // line again. Emitted once the window shows the stop and its reason.
    void paradaPorFalha(const QString& motivo);

public:
    static inline const QColor kVerde{0, 128, 0};
    static inline const QColor kCinza{160, 160, 164};
    static inline const QColor kVermelho{204, 0, 0};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the controls and their layout (producao_automatizada_tela.cpp).
    void montarTela();
    void conectarEventos();
    void FormShow();
    void FormClose();
    void abrirLinhas();
    void selecionarLinha(int linha);
    void reabrirProcesso();
    // The caption and the F10 legend name the chosen line's supplier.
    void mostrarFornecedor();
    qint64 idLinhaAtual() const;  // 0 for "TODAS" or no line
    void btnInicioClick();
    void Button2Click();
    void cbMonitorarClick(bool marcado);
    bool emExecucao() const;
    void definirCorPainel(const QColor& cor);
    void definirBordas(bool fechavel);
    // Waits (bounded) for a told-to-stop reading thread to end, serving the UI calls it may
    // wait for meanwhile.
    static void aguardarFimThread(QPointer<ThreadLeituraBase> thread);

    // Queries (UI thread).
    db::Query Q_Empresa;
    db::Query Q_Parametros;
    db::Query Q_ParametrosProducao;
    db::Query Q_Processo;
    db::Query Q_MainTable;

    // Controls.
    QComboBox* DBLookupComboBox1 = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QLineEdit* edtestacao = nullptr;
    QLineEdit* edtprogresso = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QToolButton* btnatualizar = nullptr;
    QToolButton* btnTabelaErros = nullptr;
    QTableView* cxGrid1 = nullptr;
    ModeloRegistros* MainTable = nullptr;
    PainelContadores* pnContadores = nullptr;
    QTimer* TimerContadores = nullptr;  // headless: the counters on standard output
    PainelUltimaEtiqueta* pnUltimaEtiqueta = nullptr;
    FaixaAlarme* pnAlarme = nullptr;
    VigiaImpressora* vigiaImpressora_ = nullptr;
    EstadoLinhaAutomatizada* estadoLinha_ = nullptr;  // the line's row for the plant panel
    QFrame* pnERROR_9999 = nullptr;
    QLabel* lbERROR_9999 = nullptr;
    QFrame* pnERROR_0005 = nullptr;
    QLabel* lbERROR_0005 = nullptr;
    QLabel* lblTituloLegenda = nullptr;
    QLabel* lblTituloAtalho = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* cbMonitorar = nullptr;
    QPlainTextEdit* mmMonitorar = nullptr;
    QCheckBox* cbReiniciaThread = nullptr;
    QTimer* TimerThread = nullptr;
    QPushButton* Button2 = nullptr;
    // Template controller client socket (station as TCP client of the line controller).
    QTcpSocket* ssClientAutomatizacao = nullptr;

    std::shared_ptr<EstadoEstacao> estado_;
    FabricaThread fabricaThread_;
    bool formShowFeito_ = false;
    bool fechado_ = false;
    bool montandoThread_ = false;     // a start is setting up its thread (nested event loops)
    bool reinicioPeriodico_ = false;  // the restart timer is stopping and starting the thread
    bool paradaOperador_ = false;     // the operator stopped the line (not a restart or error)
};

// The station window created last (null when closed); the reading thread reaches the window
// only through it.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
// The current reading thread: the only one the window starts, stops and resets.
extern QPointer<ThreadLeituraBase> ThreadLeituraAtual;

}  // namespace esteira::station
