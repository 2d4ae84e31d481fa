#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "quadro_painel.h"

class QTimer;

namespace esteira::db {
class Connection;
}

// The panel's refresh rounds: one reading of every line (LerQuadro) per interval on its own
// connection, whatever the number of open pages. Lives on its own thread, so a slow or lost
// database never holds up the pages being served.
namespace esteira::painel {

class AtualizadorPainel : public QObject {
    Q_OBJECT
public:
    // parametros: the connection's parameter list (read-only login); role: the role it enables.
    AtualizadorPainel(QString parametros, QString papel, qint64 empresa, int intervaloMs);
    ~AtualizadorPainel() override;

    // Starts the rounds (the first one at once); call on the thread the object lives on.
    void iniciar();

signals:
    void quadroLido(const esteira::painel::Quadro& quadro);
    // A round that failed: "Banco de dados inacessível" when the database is out of reach.
    void rodadaFalhou(const QString& mensagem);

private:
    void rodada();

    std::unique_ptr<db::Connection> conexao_;
    qint64 empresa_;
    int intervaloMs_;
    QTimer* relogio_ = nullptr;
};

}  // namespace esteira::painel

Q_DECLARE_METATYPE(esteira::painel::Quadro)
