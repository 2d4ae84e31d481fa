#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "quadro_painel.h"

class QWebSocket;

namespace esteira::db {
class Connection;
}

// The panel's web server: the page and its script and style (served from the program itself),
// the figures as JSON, the lines' label pictures, a line's records, and a WebSocket that pushes
// every refresh round to the open pages. Every other path is a 404. Runs on the main thread.
namespace esteira::painel {

class ServidorPainel : public QObject {
    Q_OBJECT
public:
    // Live pages open at once; one more is refused (it tries again by itself).
    static constexpr int kMaximoPaginas = 200;
    // Bytes a live page may leave unread; past that it is closed (it connects again by itself).
    static constexpr qint64 kMaximoPendente = 4 * 1024 * 1024;

    // detalhes: the connection the line pages read on (a read-only login of its own, so a line's
    // page never waits behind a refresh round).
    ServidorPainel(std::unique_ptr<db::Connection> detalhes, qint64 empresa,
                   int maximoPaginas = kMaximoPaginas, QObject* parent = nullptr);
    ~ServidorPainel() override;

    // Listens on address:port (0: any free port); the port taken, 0 when it could not listen.
    quint16 escutar(const QHostAddress& endereco, quint16 porta);

    // A refresh round's result, pushed to every open page.
    void publicar(const Quadro& quadro);
    void publicarFalha(const QString& mensagem);

    // The document /api/painel answers and the pages receive.
    QByteArray documento() const { return documento_; }

private:
    void atualizarDocumento();
    void aceitarWebSocket();
    QHttpServerResponse imagemEtiqueta(const QString& arquivo);
    QHttpServerResponse detalhe(const QString& id);

    QHttpServer http_;
    std::unique_ptr<db::Connection> detalhes_;
    qint64 empresa_;
    QJsonObject quadroJson_;  // the last round that read the database
    QString falha_;           // the last round's failure; empty when it read the database
    QByteArray documento_;    // quadroJson_ with the failure: what the pages get
    // The newest label of each line in the last round read, and the picture drawn for it.
    struct Etiqueta {
        QString endereco;
        QByteArray zpl;
        QString enderecoImagem;  // the label the picture was drawn for
        QByteArray png;
    };
    QHash<qint64, Etiqueta> etiquetas_;
    int maximoPaginas_;
    QList<QWebSocket*> paginas_;  // open live pages, children of this object
};

}  // namespace esteira::painel
