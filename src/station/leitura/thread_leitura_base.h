#pragma once

#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

class QLineEdit;

namespace esteira::station {

class EstadoEstacao;

// What the station window needs of a line's reading thread. The thread frees itself when its
// run ends; the window's end handler runs on the UI thread before that.
class ThreadLeituraBase : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

    // Resets the per-reading data (also the window's serial mailboxes).
    virtual void LimparDadosLeitura() = 0;
    // The start step's settings for the line's production cycle (ProcessadorLeitura).
    virtual void definirUtilizaRendimento(const QVariant& valor) = 0;
    virtual void definirIdioma(int idioma) = 0;
    // Closes the thread's peripherals (UI thread).
    virtual void DesconectarThread() = 0;
    // Writes a value to a controller tag slot (controllers behind the OPC link).
    virtual void EscreverTagOPC(int item, const QString& valor) = 0;

    // The stop mark the run loop checks; it stays set after the run has ended.
    // The mark also wakes every wait of the run on its stop token.
    void Terminate() {
        terminado_ = true;
        requestInterruption();
        parada_.request_stop();
    }
    bool Terminated() const { return terminado_.load(); }
    std::stop_token pedidoParada() const { return parada_.get_token(); }

private:
    std::atomic<bool> terminado_{false};
    std::stop_source parada_;
};

// What the station window hands a new reading thread (UI thread).
struct JanelaLeitura {
    std::shared_ptr<EstadoEstacao> estado;
    QString estacao;             // the workstation's name
    QObject* dono = nullptr;     // owns the line's devices; lives on the UI thread
    QPointer<QLineEdit> status;  // the status line; the thread's texts reach it queued
    std::function<void()> atualizarRegistros;  // reloads the record grid (UI thread)
    std::function<void()> limparLog;           // clears the monitoring log (UI thread)
};

// Creates the reading thread of the window's current line, suspended, or returns null when its
// set-up refuses the start (after telling the operator); raises when the set-up fails.
using FabricaThread = std::function<ThreadLeituraBase*(const JanelaLeitura&)>;

}  // namespace esteira::station
