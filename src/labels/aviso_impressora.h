#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// What reached a printer and what did not, for whoever shows the printer's state (the station's
// alarm and its last label). The printer outputs report every attempt; one observer per process.
namespace esteira::labels {

struct EnvioImpressora {
    QString porta;
    bool enviado = false;
    QString detalhe;   // the failure's message; empty when sent
    QByteArray dados;  // what was sent (the label's ZPL); empty on a failure
    QString caixa;     // the box of the label being printed on this thread; empty when none
};

using ObservadorImpressora = std::function<void(const EnvioImpressora&)>;

// Installs the observer of `dono`, in place of any other; called on the printing thread, it must
// return quickly.
void definirObservadorImpressora(const void* dono, ObservadorImpressora observador);
// Removes the observer when it is still `dono`'s.
void retirarObservadorImpressora(const void* dono);

// Reports an attempt to the observer, with the box of the label being printed on this thread.
void avisarImpressora(EnvioImpressora envio);

// Whether the printer behind `porta` can be reached again, asked without printing anything: a
// network printer takes a connection (closed at once), a device must exist and be writable.
// nullopt for a port that cannot be asked so (the print queue, a file): only the next label tells.
// Blocks up to the printer's connection limit: never on the UI thread.
std::optional<bool> impressoraAlcancavel(const QString& porta);

// While alive, names the box of the label this thread prints (the label job's current label).
class CaixaEmImpressao {
public:
    explicit CaixaEmImpressao(const QString& caixa);
    ~CaixaEmImpressao();
    CaixaEmImpressao(const CaixaEmImpressao&) = delete;
    CaixaEmImpressao& operator=(const CaixaEmImpressao&) = delete;

private:
    QString anterior_;
};

}  // namespace esteira::labels
