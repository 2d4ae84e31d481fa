/*
 * Carries a finished label to a printer by two routes. Text and label files bound for a port go
 * through a SaidaDispositivo, whose steps must run in the order conectar, abrir, escrever, fechar;
 * a file bound for a named print queue talks to ConexaoCups directly, creating a job, filling it
 * and then releasing it. The text route raises ErroEtiqueta on failure, while the two file routes
 * show the operator a message through relatar and return a result. The port routes also tell the
 * printer's observer how the output ended.
 */
#include "labels/saida_impressora.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "labels/aviso_impressora.h"
#include "labels/erro_etiqueta.h"
#include "labels/fila_cups.h"
#include "labels/porta_impressora.h"
#include "labels/saida_dispositivo.h"

namespace esteira::labels {

namespace {

const QByteArray kQuebraLinha = QByteArrayLiteral("\r\n");
const QString kTituloJob = QStringLiteral("esteira");

QString mensagemAbrirConexao(const QString& porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
           QStringLiteral(" da impressora !");
}
QString mensagemAbrirPorta(const QString& porta) {
    return QStringLiteral("Problemas ao abrir a porta ") + porta +
           QStringLiteral(" da impressora !");
}
const QString kMensagemEnviar = QStringLiteral("Problemas ao enviar dados para a impressora !");
const QString kMensagemFechar = QStringLiteral("Problemas ao fechar a conexão com a impressora !");

// The step's message, with the device's reason on a new line when it has one.
QString comDetalhe(const QString& mensagem, const SaidaDispositivo& saida) {
    // The carriage return is the line break inside operator messages, as in the other texts of
    // this code.
    return saida.detalhe().isEmpty() ? mensagem : mensagem + QChar(u'\r') + saida.detalhe();
}

// Control codes count as blank too, so a text holding just an escape or a DEL character is not
// worth sending.
bool ehBrancoOuControle(QChar c) {
    return c.isSpace() || c.unicode() < 0x20 || c == QChar(0x7f);
}

// An empty text also gives true, because all_of holds over an empty range.
bool vazioAposAparar(const QString& texto) {
    return std::all_of(texto.begin(), texto.end(), ehBrancoOuControle);
}

// The file's lines joined without separators (CR LF, LF and CR all end a line).
QByteArray juntarLinhas(const QByteArray& conteudo) {
    QByteArray texto;
    // The result can only be shorter than the input, so one allocation is enough.
    texto.reserve(conteudo.size());
    // "^XA\r\n^XZ\r\n" becomes "^XA^XZ"; content made of line breaks alone becomes empty, which
    // the caller takes as nothing to print.
    for (const char c : conteudo)
        if (c != '\r' && c != '\n') texto.append(c);
    return texto;
}

QString textoCodigo(const QString& mensagem, int codigo) {
    return mensagem + QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(codigo);
}

}  // namespace

void EnviarParaPorta(const QString& texto, const QString& porta) {
    // Leaves before the port is resolved, so the observer hears nothing about a blank text.
    if (vazioAposAparar(texto)) return;
    // Tells the observer and builds the exception, but does not raise it: each use needs its own
    // throw.
    const auto falhar = [&porta](const QString& mensagem) {
        avisarImpressora({porta, false, mensagem, {}, {}});
        return ErroEtiqueta(mensagem);
    };
    // With false, "PRN" is not taken as the default printer; ImprimirArquivoPorta passes true and
    // accepts it.
    const auto saida =
        criarSaidaDispositivo(resolverPorta(porta, false), limitesTempoImpressora(), kTituloJob);
    if (!saida->conectar()) throw falhar(comDetalhe(mensagemAbrirConexao(porta), *saida));
    if (!saida->abrir()) throw falhar(comDetalhe(mensagemAbrirPorta(porta), *saida));
    // Kept apart from the line break, because the success notice carries the label without the
    // closing CR LF.
    const QByteArray dados = texto.toUtf8();
    const bool enviou = saida->escrever(dados + kQuebraLinha);
    // Built before fechar(), which can replace detalhe(): the default printer's output sets it
    // again when closing runs out of time.
    const QString erroEnvio = comDetalhe(kMensagemEnviar, *saida);
    // The device is closed also after a failed write; a close failure is the error that counts.
    if (!saida->fechar()) throw falhar(comDetalhe(kMensagemFechar, *saida));
    // Reached only after a good close, so a failed write followed by a failed close raises just
    // the close error.
    if (!enviou) throw falhar(erroEnvio);
    avisarImpressora({porta, true, {}, dados, {}});
}

bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta,
                          const RelatarMensagem& relatar) {
    // Set by reportar and never cleared, so a later step that succeeds does not hide an earlier
    // failure.
    bool falhou = false;
    const auto reportar = [&](const QString& mensagem) {
        falhou = true;
        relatar(mensagem, 20, true);
    };
    // A directory counts as missing here too, since isFile() is false for it.
    if (!QFileInfo(arquivo).isFile()) return true;

    QByteArray conteudo;
    QFile arquivoEtiqueta(arquivo);
    if (!arquivoEtiqueta.open(QIODevice::ReadOnly)) {
        reportar(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo +
                 QStringLiteral("\"!"));
    } else {
        conteudo = arquivoEtiqueta.readAll();
        // What was read before a read error is still sent.
        if (arquivoEtiqueta.error() != QFileDevice::NoError)
            reportar(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo +
                     QStringLiteral("\"!"));
    }
    const QByteArray texto = juntarLinhas(conteudo);
    // A file that could not be opened ends here with true, an empty one with false; in both cases
    // the printer is not contacted.
    if (texto.isEmpty()) return falhou;

    // The printer's own failures also reach the printer's observer; the file's do not.
    const auto reportarImpressora = [&](const QString& mensagem) {
        // The observer comes first because relatar returns only once the operator has closed the
        // message.
        avisarImpressora({porta, false, mensagem, {}, {}});
        reportar(mensagem);
    };
    const auto saida =
        criarSaidaDispositivo(resolverPorta(porta, true), limitesTempoImpressora(), kTituloJob);
    if (!saida->conectar()) {
        reportarImpressora(comDetalhe(mensagemAbrirConexao(porta), *saida));
        return falhou;
    }
    if (!saida->abrir()) {
        reportarImpressora(comDetalhe(mensagemAbrirPorta(porta), *saida));
        return falhou;
    }
    const bool enviou = saida->escrever(texto + kQuebraLinha);
    // Does not return: the device still has to be closed. Unlike EnviarParaPorta, a failed write
    // and a failed close are both reported here, one message each.
    if (!enviou) reportarImpressora(comDetalhe(kMensagemEnviar, *saida));
    if (!saida->fechar())
        reportarImpressora(comDetalhe(kMensagemFechar, *saida));
    else if (enviou)
        avisarImpressora({porta, true, {}, texto, {}});
    // Can be true for a label that went out: if reading stopped partway, the bytes read were sent
    // and the observer was told of a success.
    return falhou;
}

int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora,
                         const RelatarMensagem& relatar) {
    ConexaoCups cups(limitesTempoImpressora().conexaoMs);
    const QString nome = impressora.isEmpty() ? cups.impressoraPadrao() : impressora;
    if (!cups.impressoraExiste(nome)) {
        const int codigo = cups.codigoUltimoErro();
        relatar(
            QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão "
                           "Instale uma ou use impressão diretamente para porta da Impressora "
                           "selecionando por exemplo a porta \"LPT1\"!"),
            9, true);
        return codigo;
    }
    const int job = cups.criarJob(nome, QFileInfo(arquivo).fileName());
    // From here on a job exists in the queue, so each later failure has to cancel it before
    // returning.
    if (job <= 0) {
        const int codigo = cups.codigoUltimoErro();
        relatar(
            textoCodigo(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!"),
                        codigo),
            9, true);
        return codigo;
    }
    QFile arquivoEtiqueta(arquivo);
    bool transferiu = false;
    int codigo = 0;
    if (!arquivoEtiqueta.open(QIODevice::ReadOnly)) {
        // A zero errno becomes EIO, because a return of 0 would tell the caller that the label was
        // queued.
        codigo = errno ? errno : EIO;
    } else {
        const QByteArray dados = arquivoEtiqueta.readAll();
        // Unlike the port route, a partial read sends nothing: the document is started only once
        // the whole file is in memory.
        if (arquivoEtiqueta.error() != QFileDevice::NoError)
            codigo = errno ? errno : EIO;
        else
            transferiu = cups.iniciarDocumento(nome, job, QFileInfo(arquivo).fileName()) &&
                         cups.enviar(dados);
        // A code already set belongs to the file; a zero one means that starting or sending the
        // document failed, so the print system is asked.
        if (!transferiu && codigo == 0) codigo = cups.codigoUltimoErro();
    }
    if (!transferiu) {
        cups.cancelarJob(nome, job);  // never leave an empty job held in the queue
        relatar(
            textoCodigo(QStringLiteral(
                            "Problemas ao transferir dados da impressão para fila de Impressão!"),
                        codigo),
            9, true);
        return codigo;
    }
    if (!cups.concluirDocumento(nome)) {
        // Read before cancelarJob, so the code reported is that of the failed step and not of the
        // cancellation.
        codigo = cups.codigoUltimoErro();
        cups.cancelarJob(nome, job);
        relatar(
            textoCodigo(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!"),
                        codigo),
            9, true);
        return codigo;
    }
    return 0;
}

}  // namespace esteira::labels
