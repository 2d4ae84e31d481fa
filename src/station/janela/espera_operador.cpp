#include "station/janela/espera_operador.h"

#include <QLineEdit>

namespace esteira::station {

EsperaOperador::EsperaOperador(QLineEdit* status, QObject* parent)
    : QObject(parent), status_(status) {
    // Called on the UI thread only, as this object lives there.
    anterior_ = host::definirObservadorEspera([this](bool aguardando) {
        mudou(aguardando);
        if (anterior_) anterior_(aguardando);
    });
}

EsperaOperador::~EsperaOperador() {
    host::definirObservadorEspera(std::move(anterior_));
}

void EsperaOperador::mudou(bool aguardando) {
    if (!status_) return;
    if (aguardando) {
        if (abertas_++ == 0) {
            antes_ = status_->text();
            status_->setText(kTexto);
        }
        return;
    }
    if (abertas_ == 0 || --abertas_ > 0) return;
    // Something else set the status meanwhile (a stop, the next box): that stays.
    if (status_->text() == kTexto) status_->setText(antes_);
}

}  // namespace esteira::station
