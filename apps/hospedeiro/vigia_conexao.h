#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace esteira::db {
class Connection;
}

namespace esteira::hostapp {

// The host's own connection, kept up while the library runs on it. That the server ended the
// session is noticed on a copy of the connection's socket, of which only the hang-up is polled:
// nothing is read from under the library, whose threads run their statements on the same
// connection. A new connection with the same parameters is then opened, tried 0.1 s after the
// loss and again with growing pauses (up to 2 s) while the server stays away; once it is open it
// is handed over (the callback writes the session rows and calls DBSync), and only then is the
// old one closed, so the library never holds a closed handle. An embedded database has no
// session to lose: nothing is watched.
class VigiaConexao : public QObject {
public:
    // Hands the new connection to the library; raises (DatabaseError) when it cannot.
    using Entregar = std::function<void(db::Connection& nova)>;

    VigiaConexao(std::unique_ptr<db::Connection> conexao, Entregar entregar,
                 QObject* parent = nullptr);
    ~VigiaConexao() override;
    VigiaConexao(const VigiaConexao&) = delete;
    VigiaConexao& operator=(const VigiaConexao&) = delete;

    // The connection the library runs on now.
    db::Connection& conexao() const { return *conexao_; }
    // Starts watching it (after the first DBSync).
    void iniciar();

private:
    void verificar();
    void reconectar();
    // The copy of the current connection's socket (-1 when it has none to watch).
    static int copiaSocket(const db::Connection& conexao);
    void trocarCopia(int copia);

    std::unique_ptr<db::Connection> conexao_;
    Entregar entregar_;
    int copia_ = -1;
    QTimer vigia_;
    QTimer tentativa_;
    int pausaMs_ = 0;
};

}  // namespace esteira::hostapp
