/*
 * Serves the panel over HTTP and WebSocket, mostly from state held in memory. publicar and
 * publicarFalha change that state, and atualizarDocumento then serialises it once and pushes it to
 * the open pages; /api/painel and newly connected pages get the same document. publicar also
 * records each line's newest label, whose picture is drawn when first requested. Only a line's
 * detail reads the database, inside the request and on a connection held for that purpose. The
 * constructor sets up routes and a first document, so escutar can be called right after it.
 */
#include "servidor_painel.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QWebSocket>
#include <utility>

#include "db/connection.h"
#include "db/database_error.h"
#include "json_painel.h"
#include "labels/zpl_desenho.h"

Q_LOGGING_CATEGORY(lcServidor, "esteira.painel.servidor")

namespace esteira::painel {

namespace {

// The stations print for 203 dpi printers unless told otherwise; the row keeps no resolution.
constexpr int kDpiEtiqueta = 203;
// Used both by the route and by the path check in aceitarWebSocket, which must agree.
const QString kCaminhoAoVivo = QStringLiteral("/ao-vivo");

// Gives the answers their common headers. no-store makes a browser ask again for figures that
// change with each round; imagemEtiqueta sets its own Cache-Control afterwards.
QHttpServerResponse Resposta(
    const QByteArray& tipo, const QByteArray& corpo,
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok) {
    QHttpServerResponse r(tipo, corpo, status);
    r.setHeader("X-Content-Type-Options", "nosniff");
    r.setHeader("Cache-Control", "no-store");
    // Only what the program itself serves: no outside script, style, picture or connection.
    r.setHeader("Content-Security-Policy",
                "default-src 'self'; img-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    return r;
}

QHttpServerResponse Json(const QJsonObject& objeto, QHttpServerResponse::StatusCode status =
                                                        QHttpServerResponse::StatusCode::Ok) {
    return Resposta("application/json", QJsonDocument(objeto).toJson(QJsonDocument::Compact),
                    status);
}

QHttpServerResponse NaoEncontrado() {
    return Resposta("text/plain; charset=utf-8", "Não encontrado",
                    QHttpServerResponse::StatusCode::NotFound);
}

// The names come from the routes, not from the request. A resource that cannot be opened becomes a
// 404.
QHttpServerResponse Recurso(const QString& nome, const QByteArray& tipo) {
    QFile arquivo(QStringLiteral(":/painel/") + nome);
    if (!arquivo.open(QIODevice::ReadOnly)) return NaoEncontrado();
    return Resposta(tipo, arquivo.readAll());
}

// A whole positive number; 0 for anything else.
qint64 Identificador(const QString& texto) {
    // Fifteen digits at most can neither overflow qint64 nor lose precision in the double that
    // LerLinhas binds: 999999999999999 is below 2^53. "42" gives 42; "-5", "12a" and an empty text
    // give 0.
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{1,15}$"));
    return digitos.match(texto).hasMatch() ? texto.toLongLong() : 0;
}

}  // namespace

ServidorPainel::ServidorPainel(std::unique_ptr<db::Connection> detalhes, qint64 empresa,
                               int maximoPaginas, QObject* parent)
    : QObject(parent),
      detalhes_(std::move(detalhes)),
      empresa_(empresa),
      maximoPaginas_(maximoPaginas) {
    using Metodo = QHttpServerRequest::Method;
    http_.route(QStringLiteral("/"), Metodo::Get,
                [] { return Recurso(QStringLiteral("index.html"), "text/html; charset=utf-8"); });
    http_.route(QStringLiteral("/painel.js"), Metodo::Get, [] {
        return Recurso(QStringLiteral("painel.js"), "text/javascript; charset=utf-8");
    });
    http_.route(QStringLiteral("/painel.css"), Metodo::Get,
                [] { return Recurso(QStringLiteral("painel.css"), "text/css; charset=utf-8"); });
    http_.route(QStringLiteral("/api/painel"), Metodo::Get,
                [this] { return Resposta("application/json", documento_); });
    http_.route(QStringLiteral("/api/linhas/<arg>"), Metodo::Get,
                [this](const QString& id) { return detalhe(id); });
    http_.route(QStringLiteral("/etiquetas/<arg>"), Metodo::Get,
                [this](const QString& arquivo) { return imagemEtiqueta(arquivo); });
    // The live pages' WebSocket. The server hands a connection over only once a route took the
    // upgrade request without answering it.
    http_.route(kCaminhoAoVivo,
                [](const QHttpServerRequest& pedido, QHttpServerResponder&& resposta) {
                    // The header is compared without regard to case because clients may send
                    // "WebSocket". A plain GET of this path gets a 404.
                    if (pedido.value("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
                        resposta.write(QHttpServerResponder::StatusCode::NotFound);
                });
    connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this,
            &ServidorPainel::aceitarWebSocket);
    // Gives documento_ valid JSON before any round has finished: an empty "linhas" and this text
    // as "erro".
    publicarFalha(QStringLiteral("Aguardando a primeira leitura do banco de dados"));
}

ServidorPainel::~ServidorPainel() {
    // The live pages go first: closing them must not reach a server half destroyed.
    for (QWebSocket* pagina : std::exchange(paginas_, {})) {
        // Without this, deleting the socket could emit disconnected and run the handler that calls
        // deleteLater on a page already being destroyed.
        pagina->disconnect(this);
        delete pagina;
    }
}

quint16 ServidorPainel::escutar(const QHostAddress& endereco, quint16 porta) {
    return http_.listen(endereco, porta);
}

// Takes a successful round and ends any earlier failure. The label map is built anew, so lines
// that are gone or have no label drop out of it.
void ServidorPainel::publicar(const Quadro& quadro) {
    quadroJson_ = QuadroJson(quadro);
    falha_.clear();
    QHash<qint64, Etiqueta> etiquetas;
    for (const LinhaPainel& l : quadro.linhas) {
        if (l.resumo.estacaoEtiqueta < 0) continue;
        const EstadoEstacao& e = l.estacoes[l.resumo.estacaoEtiqueta];
        // Starts from the old entry to keep its picture and enderecoImagem. While the address
        // stays the same the picture remains valid; a new address makes imagemEtiqueta draw again.
        Etiqueta etiqueta = etiquetas_.value(l.id);
        etiqueta.endereco = EnderecoEtiqueta(l.id, e);
        etiqueta.zpl = e.ultimaEtiqueta;
        etiquetas.insert(l.id, etiqueta);
    }
    etiquetas_ = std::move(etiquetas);
    atualizarDocumento();
}

// Leaves quadroJson_ and the labels alone, so the pages keep the last figures read and get the
// error beside them.
void ServidorPainel::publicarFalha(const QString& mensagem) {
    falha_ = mensagem;
    atualizarDocumento();
}

void ServidorPainel::atualizarDocumento() {
    QJsonObject documento = quadroJson_;
    // Before the first successful round quadroJson_ is empty; the pages still get an array to go
    // through.
    if (!documento.contains(QStringLiteral("linhas")))
        documento.insert(QStringLiteral("linhas"), QJsonArray());
    // The key is present in every document: null after a good round, the message after a failed
    // one.
    documento.insert(QStringLiteral("erro"), falha_.isEmpty() ? QJsonValue() : falha_);
    documento_ = QJsonDocument(documento).toJson(QJsonDocument::Compact);
    const QString texto = QString::fromUtf8(documento_);
    for (QWebSocket* pagina : std::as_const(paginas_)) {
        // A page that stopped reading is not given a growing backlog.
        if (pagina->bytesToWrite() > kMaximoPendente) {
            // The page is not taken out of paginas_ here; its disconnected handler does that.
            pagina->close(QWebSocketProtocol::CloseCodeTooMuchData);
            continue;
        }
        pagina->sendTextMessage(texto);
    }
}

void ServidorPainel::aceitarWebSocket() {
    // Empties the queue, since several connections may be waiting by the time the slot runs.
    // release() ends the unique_ptr's ownership and setParent passes it to this object.
    while (http_.hasPendingWebSocketConnections()) {
        QWebSocket* pagina = http_.nextPendingWebSocketConnection().release();
        pagina->setParent(this);
        const QUrl endereco = pagina->requestUrl();
        const QUrl origem(pagina->origin());
        // Only the panel's own pages: another site open in the same browser may not read it.
        const bool mesmaOrigem =
            origem.host() == endereco.host() && origem.port(80) == endereco.port(80);
        if (endereco.path() != kCaminhoAoVivo || !mesmaOrigem ||
            paginas_.size() >= maximoPaginas_) {
            pagina->close(QWebSocketProtocol::CloseCodePolicyViolated);
            // A refused socket never enters paginas_ and has no disconnected handler, so it is
            // disposed of here.
            pagina->deleteLater();
            continue;
        }
        // The pages only listen: nothing they send needs more than a few bytes.
        pagina->setMaxAllowedIncomingMessageSize(1024);
        pagina->setMaxAllowedIncomingFrameSize(1024);
        // deleteLater rather than delete, because the socket is still emitting the signal when
        // this runs.
        connect(pagina, &QWebSocket::disconnected, this, [this, pagina] {
            paginas_.removeOne(pagina);
            pagina->deleteLater();
        });
        paginas_.append(pagina);
        // A new page shows the current figures at once instead of waiting for the next round.
        pagina->sendTextMessage(QString::fromUtf8(documento_));
    }
}

// Answers names such as "12.png": the last four characters are cut and the rest must be a line's
// id. Only the label of the last round read is available.
QHttpServerResponse ServidorPainel::imagemEtiqueta(const QString& arquivo) {
    if (!arquivo.endsWith(QStringLiteral(".png"))) return NaoEncontrado();
    const qint64 linha = Identificador(arquivo.chopped(4));
    // A mutable iterator, because the drawn picture is stored back in the entry.
    auto it = etiquetas_.find(linha);
    if (linha == 0 || it == etiquetas_.end()) return NaoEncontrado();
    // Drawn once per label, whatever the number of pages asking.
    if (it->enderecoImagem != it->endereco) {
        QByteArray png;
        QBuffer saida(&png);
        saida.open(QIODevice::WriteOnly);
        labels::renderizarZpl(it->zpl, kDpiEtiqueta).save(&saida, "PNG");
        it->png = png;
        it->enderecoImagem = it->endereco;
    }
    QHttpServerResponse r = Resposta("image/png", it->png);
    // The address carries the label's version: a page may keep the picture.
    r.setHeader("Cache-Control", "max-age=86400, immutable");
    return r;
}

// Ids that are not positive numbers are turned away before the database is touched. A line that is
// not an active automated one of this company comes back with id 0 and gets the same 404.
QHttpServerResponse ServidorPainel::detalhe(const QString& id) {
    const qint64 linha = Identificador(id);
    if (linha == 0) return NaoEncontrado();
    try {
        const DetalheLinha d = LerDetalhe(*detalhes_, empresa_, linha);
        if (d.id == 0) return NaoEncontrado();
        return Json(DetalheJson(d));
    } catch (const db::DatabaseError& e) {
        // The error's own message goes to the log; the client gets a 503 with the general text.
        qCWarning(lcServidor).noquote() << "leitura da linha" << linha << "falhou:" << e.message();
        return Json({{QStringLiteral("erro"), TextoFalhaBanco(e, *detalhes_)}},
                    QHttpServerResponse::StatusCode::ServiceUnavailable);
    }
}

}  // namespace esteira::painel
