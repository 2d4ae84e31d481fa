/*
 * Sorts an exception by its dynamic type, then by the kind or code it carries.
 */
#include "station/leitura/esgotamento_recursos.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "db/database_error.h"

namespace esteira::station {

bool esgotamentoRecursos(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
    if (const auto* banco = dynamic_cast<const db::DatabaseError*>(&e))
        return banco->kind() == db::DatabaseError::Kind::Exhausted;
    if (const auto* sistema = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_code c = sistema->code();
        // The same number can mean something else in another category, so a value is compared as
        // errno only under these two.
        const bool deErrno =
            c.category() == std::generic_category() || c.category() == std::system_category();
        return deErrno && (c.value() == EMFILE || c.value() == ENFILE || c.value() == ENOMEM);
    }
    return false;
}

}  // namespace esteira::station
