#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "db/query.h"
#include "station/estado_estacao.h"
#include "station/thread_leitura_base.h"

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

class TModeloRegistros;

// The automated production station: line and date choice, start and stop of the line's reading
// thread, status line, the day's records with errors coloured, and the monitoring log. A view:
// what the reading thread uses sits in estado() and is safe to use from its thread.
class TF_ProducaoAutomatizada : public QWidget {
    Q_OBJECT
public:
    // Creates the reading thread of the window's current line, suspended, or returns null when
    // its set-up refuses the start (after telling the operator); raises when the set-up fails.
    using FabricaThread = std::function<TThreadLeituraBase*(TF_ProducaoAutomatizada&)>;
    // Installed by the reading-thread layer; without it a start is refused with an error.
    static void definirFabricaThread(FabricaThread fabrica);

    explicit TF_ProducaoAutomatizada(QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    TEstadoEstacao& estado() { return *estado_; }
    // The state shared with a reading thread, which may outlive the window by a moment.
    std::shared_ptr<TEstadoEstacao> estadoCompartilhado() const { return estado_; }

    void AtualizarBotaoInicio();
    void AlterarEstadoProcesso(bool iniciar);
    void ExecutarDepoisThread(QObject* Sender);
    void Monitoragem(const QString& FMsg) { estado_->Monitoragem(FMsg); }
    void btnatualizarClick();
    void btnInicioClick();
    void TimerThreadTimer();
    void Button2Click();
    void LimparDadosLeitura(TThreadLeituraBase* thread);
    // True when a TCP connection to AAddress:APort opens within 200 ms (released at once).
    static bool PortIsOpen(int APort, const QString& AAddress);

    // Makes row linha of Q_Empresa current (as choosing it in the line list does).
    void selecionarLinha(int linha);
    bool emExecucao() const;
    QColor corPainelInicio() const;

    // Queries (UI thread).
    db::Query Q_Empresa;
    db::Query Q_Parametros;
    db::Query Q_ParametrosProducao;
    db::Query Q_Processo;
    db::Query Q_MainTable;

    // Controls.
    QComboBox* DBLookupComboBox1;
    QDateEdit* cxDateEdit1;
    QLineEdit* edtestacao;
    QLineEdit* edtprogresso;
    QFrame* pnInicio;
    QPushButton* btnInicio;
    QToolButton* btnatualizar;
    QTableView* cxGrid1;
    TModeloRegistros* MainTable;
    QFrame* pnERROR_9999;
    QLabel* lbERROR_9999;
    QFrame* pnERROR_0005;
    QLabel* lbERROR_0005;
    QLabel* lblTituloLegenda;
    QLabel* lblTituloAtalho;
    QLabel* Label4;
    QCheckBox* cbMonitorar;
    QPlainTextEdit* mmMonitorar;
    QCheckBox* cbReiniciaThread;
    QTimer* TimerThread;
    QPushButton* Button2;
    // Template controller client socket (station as TCP client of the line controller).
    QTcpSocket* ssClientAutomatizacao;

    static inline const QColor kVerde{0, 128, 0};
    static inline const QColor kCinza{160, 160, 164};
    static inline const QColor kVermelho{204, 0, 0};

signals:
    void exibido();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void abrirLinhas();
    void reabrirProcesso();
    void definirCorPainel(const QColor& cor);
    void definirBordas(bool fechavel);
    void cbMonitorarClick(bool marcado);

    std::shared_ptr<TEstadoEstacao> estado_;
    bool formShowFeito_ = false;
    bool fechado_ = false;
};

// The station window created last (null when closed); the reading thread reaches the window
// only through it.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
// The current reading thread: the only one the window starts, stops and resets.
extern QPointer<TThreadLeituraBase> ThreadLeituraAtual;

// The line's IMPRIME_ETIQUETA_ERRO as an integer; raises a clear error when it is null or no
// number (the start of that line is refused).
int ImprimeEtiquetaErroDaLinha(const Registro& linha);

}  // namespace esteira::station
