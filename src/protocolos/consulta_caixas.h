#pragma once

#include <QtGlobal>
#include <optional>

class QString;

namespace esteira::devices::protocolos {

// The pre-label row a box refers to.
struct PreEtiqueta {
    qint64 idPreEtiqueta = 0;
    qint64 idLinhaProducao = 0;
};

// The line of a pre-label, when it is active and automated.
struct LinhaAutomatica {
    int imprimeEtiquetaErro = 0;  // print an error label for rejected boxes
    int timeoutPesagem = 0;       // weighing window of a generic line, in milliseconds
};

// The lookups the box readers need. The reading thread answers them with its own queries; a
// database failure is thrown and leaves the box reading, as any database error does.
class ConsultaCaixas {
public:
    virtual ~ConsultaCaixas() = default;
    // Pre-label by its alphanumeric id (id_alfa), as an Aplipack controller names it.
    virtual std::optional<PreEtiqueta> preEtiquetaPorIdAlfa(const QString& idAlfa) = 0;
    // Pre-label by its number, as the printed barcode carries it.
    virtual std::optional<PreEtiqueta> preEtiquetaPorId(qint64 idPreEtiqueta) = 0;
    // The line when it is active and automated; nullopt otherwise.
    virtual std::optional<LinhaAutomatica> linhaAutomatica(qint64 idLinhaProducao) = 0;

protected:
    ConsultaCaixas() = default;
    ConsultaCaixas(const ConsultaCaixas&) = default;
    ConsultaCaixas& operator=(const ConsultaCaixas&) = default;
};

}  // namespace esteira::devices::protocolos
