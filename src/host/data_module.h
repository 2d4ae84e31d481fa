#pragma once

#include <QObject>
#include <QString>

#include "esteira/esteira.h"
#include "idioma.h"
#include "localizador.h"

namespace esteira::db {
class Connection;
}

namespace esteira::host {

// The library's shared database object: the connection Data_Base with its parameter list, the
// active language and the UI localizer. One instance lives from the load step to LibExit.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    // Gives Database1 its built-in parameter list and role, selects language 1, and loads the
    // translation file from pastaPrograma (the host program's folder) when it is there.
    explicit TDataModule_Library(const QString& pastaPrograma, QObject* parent = nullptr);
    // Drops an adopted handle without closing it; closes an own login.
    ~TDataModule_Library() override;

    // The built-in parameter list: fixed lines plus the server and credentials from esteira.ini
    // ("banco/servidor", "banco/usuario", and the password from the private file
    // "banco/arquivoSenha"); never anything secret built in.
    static QString parametrosPadrao();

    // DBSync's database part: closes the datasets and the connection, adopts handle (null: own
    // login on demand), reads and consumes the session rows, replaces the parameter list with
    // them, re-adopts handle and takes the language. On a failing statement the connection stays
    // adopted and the parameter list and language stay as they were; the error is raised.
    // A handle other than the adopted one is the host's new connection after it lost the old
    // one: it replaces the old one in place (the datasets stay open, a running station goes on
    // with it); the session rows the host wrote again are taken as above.
    void Sincronizar(const EsteiraDbHandle* handle);

    db::Connection& Database1;
    Idioma siLangDispatcher_Main;
    Localizador cxLocalizer;
};

// The process-wide data module, or null outside the library's loaded state.
extern TDataModule_Library* DataModule_Library;

}  // namespace esteira::host
