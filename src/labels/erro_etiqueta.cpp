/*
 * Picks the text to show for an exception: the QString kept by the two known types, otherwise
 * what() read as UTF-8.
 */
#include "labels/erro_etiqueta.h"

#include "db/database_error.h"

namespace esteira::labels {

QString mensagemDoErro(const std::exception& erro) {
    if (const auto* etiqueta = dynamic_cast<const ErroEtiqueta*>(&erro))
        return etiqueta->mensagem();
    if (const auto* banco = dynamic_cast<const db::DatabaseError*>(&erro))
        return banco->message();
    return QString::fromUtf8(erro.what());
}

}  // namespace esteira::labels
