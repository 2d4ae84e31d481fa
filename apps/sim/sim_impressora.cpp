/*
 * Collects the bytes each connection sends and cuts them into labels, each written to a numbered
 * file. Data goes from the server to receber, which keeps the incomplete rest in pendentes_ per
 * connection, and from there to gravar; fechar hands over what is left at disconnect. gravar
 * counts with one etiquetas_ for all connections, so numbers follow the order in which labels are
 * completed. iniciar must run first, since it settles pasta_ and opens the port.
 */
#include "sim_impressora.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "labels/zpl_desenho.h"

namespace esteira::sim {

namespace {

const QByteArray kFimEtiqueta = "^XZ";

}  // namespace

SimImpressora::SimImpressora(quint16 porta, QString pasta, int dpiImagens, QObject* parent)
    : Simulador(parent), porta_(porta), pasta_(std::move(pasta)), dpiImagens_(dpiImagens) {
    connect(&servidor_, &ServidorTcp::recebeu, this, &SimImpressora::receber);
    connect(&servidor_, &ServidorTcp::desconectou, this, &SimImpressora::fechar);
}

bool SimImpressora::iniciar(QString& erro) {
    if (pasta_.isEmpty()) {
        QTemporaryDir nova(QDir::temp().filePath(QStringLiteral("esteira-etiquetas-XXXXXX")));
        if (!nova.isValid()) {
            erro = u"cannot create a label folder: "_qs + nova.errorString();
            return false;
        }
        // The folder outlives the simulator: it holds what the station printed.
        nova.setAutoRemove(false);
        pasta_ = nova.path();
    } else if (!QDir().mkpath(pasta_)) {
        erro = u"cannot create the label folder "_qs + pasta_;
        return false;
    }
    // Made absolute so that the ready line, the dir reply and the label events name a path that
    // holds whatever the reader's working folder.
    pasta_ = QDir(pasta_).absolutePath();
    return servidor_.escutar(porta_, erro);
}

QString SimImpressora::pronto() const {
    return QStringLiteral("port %1 dir %2").arg(servidor_.porta()).arg(pasta_);
}

QStringList SimImpressora::ajudaPropria() const {
    return {u"labels: how many labels were stored"_qs,
            u"dir: the folder the labels are stored in"_qs,
            u"drop: closes the station's connections"_qs};
}

std::optional<QString> SimImpressora::executarProprio(const QString& comando, const QString&) {
    if (comando == u"labels") return QStringLiteral("ok %1").arg(etiquetas_);
    if (comando == u"dir") return u"ok "_qs + pasta_;
    if (comando == u"drop") {
        servidor_.derrubar();
        return QStringLiteral("ok");
    }
    return std::nullopt;
}

bool SimImpressora::enviar(const QByteArray& bytes, QString& erro) {
    // A printer answers nothing unless asked; "send" still reaches the station for trying it.
    if (servidor_.enviar(bytes)) return true;
    erro = QStringLiteral("no station connected");
    return false;
}

void SimImpressora::receber(int conexao, const QByteArray& bytes) {
    QByteArray& pendente = pendentes_[conexao];
    pendente += bytes;
    for (;;) {
        // Searched in the joined buffer, so an end mark split over two reads, "^X" then "Z", is
        // still found. toUpper also makes "^xz" count, and works on a copy, so the stored bytes
        // keep their case.
        const qsizetype fim = pendente.toUpper().indexOf(kFimEtiqueta);
        if (fim < 0) break;
        gravar(pendente.left(fim + kFimEtiqueta.size()));
        pendente.remove(0, fim + kFimEtiqueta.size());
    }
}

void SimImpressora::fechar(int conexao) {
    // take also removes the entry, so nothing stays behind for a closed connection.
    const QByteArray resto = pendentes_.take(conexao);
    if (!resto.trimmed().isEmpty()) gravar(resto);
}

void SimImpressora::gravar(const QByteArray& etiqueta) {
    QByteArray texto = etiqueta;
    // Line breaks between two labels belong to neither.
    while (!texto.isEmpty() && (texto.front() == '\r' || texto.front() == '\n'))
        texto.remove(0, 1);
    const int numero = ++etiquetas_;
    const QString caminho =
        QDir(pasta_).filePath(QStringLiteral("%1.zpl").arg(numero, 6, 10, QLatin1Char('0')));
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(texto) != texto.size()) {
        emit evento(QStringLiteral("error label %1: %2").arg(numero).arg(arquivo.errorString()));
        return;
    }
    QString linha = QStringLiteral("label %1 %2").arg(numero).arg(caminho);
    if (dpiImagens_ > 0) {
        QStringList avisos;
        const QImage imagem = labels::renderizarZpl(texto, dpiImagens_, &avisos);
        // 000001.zpl loses its last 4 characters and becomes 000001.png.
        const QString png = caminho.chopped(4) + u".png"_qs;
        // Threshold conversion makes each dot plainly black or white, with no dither pattern. A
        // picture that fails to save is only noted on the line, since the .zpl has its own file.
        if (!imagem.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(png, "PNG"))
            linha += u" (cannot store "_qs + png + u')';
        else
            linha += u' ' + png;
        for (const QString& aviso : avisos)
            linha += u" ["_qs + aviso + u']';
    }
    emit evento(linha);
}

}  // namespace esteira::sim
