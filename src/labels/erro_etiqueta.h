#pragma once

#include <QString>
#include <stdexcept>

namespace esteira::labels {

// A label-printing failure whose message is shown to the operator as it stands.
class ErroEtiqueta : public std::runtime_error {
public:
    explicit ErroEtiqueta(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), mensagem_(mensagem) {}

    const QString& mensagem() const { return mensagem_; }

private:
    QString mensagem_;
};

}  // namespace esteira::labels
