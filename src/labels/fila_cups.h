#pragma once

#include <QByteArray>
#include <QString>

typedef struct _http_s http_t;

namespace esteira::labels {

// One connection to the print server (CUPS_SERVER / client.conf, as every CUPS client), with a
// time limit on connecting and on every exchange, so a dead server never hangs a label job.
// Jobs are sent as raw printer data: the queue hands the bytes to the printer unchanged.
class ConexaoCups {
public:
    explicit ConexaoCups(int tempoLimiteMs);
    ~ConexaoCups();
    ConexaoCups(const ConexaoCups&) = delete;
    ConexaoCups& operator=(const ConexaoCups&) = delete;

    bool conectar();
    bool conectada() const { return http_ != nullptr; }
    // Name of the default printer; empty when there is none or the server is not reached.
    QString impressoraPadrao();
    bool impressoraExiste(const QString& nome);

    int criarJob(const QString& impressora, const QString& titulo);  // job id; 0 on failure
    bool iniciarDocumento(const QString& impressora, int job, const QString& nomeDocumento);
    bool enviar(const QByteArray& dados);
    // Ends the document, which releases the job for printing.
    bool concluirDocumento(const QString& impressora);
    void cancelarJob(const QString& impressora, int job);

    // The print system's code of the last failure on this thread; never 0.
    int codigoUltimoErro() const;
    // True when the last failure was the time limit running out.
    bool tempoEsgotado() const { return tempoEsgotado_; }
    int tempoLimiteMs() const { return tempoLimiteMs_; }

private:
    static int aoEsgotarTempo(http_t* http, void* dados);

    int tempoLimiteMs_;
    http_t* http_ = nullptr;
    bool tempoEsgotado_ = false;
};

}  // namespace esteira::labels
