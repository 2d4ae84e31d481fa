#pragma once

#include <QString>
#include <functional>

// Printer output: a finished label reaches a printer port, the default printer or the print
// queue. Port names are those of resolverPorta (porta_impressora.h).
namespace esteira::labels {

// Shows an operator message (text, font size, error sound) and returns when the operator has
// closed it.
using RelatarMensagem = std::function<void(const QString& texto, int tamanhoFonte, bool somErro)>;

// Sends the text, then CR LF, as UTF-8 to the port ("TSPRN": the default printer). A text that
// is blank after trimming sends nothing. Raises ErroEtiqueta with the operator's message.
void EnviarParaPorta(const QString& texto, const QString& porta);

// Sends the label file's lines joined into one, then CR LF, to the port ("TSPRN" or "PRN": the
// default printer). The file's bytes (single-byte code page) go out unchanged. Returns the
// failure flag: true when the file is missing (no message) or a step failed (reported with font
// size 20 and the error sound).
bool ImprimirArquivoPorta(const QString& arquivo, const QString& porta,
                          const RelatarMensagem& relatar);

// Queues the label file's bytes unchanged as a new raw job on the printer (empty name: the
// default printer). Returns 0 when queued, otherwise the print system's error code; each
// failure is reported with font size 9 and the error sound.
int ImprimirArquivoSpool(const QString& arquivo, const QString& impressora,
                         const RelatarMensagem& relatar);

}  // namespace esteira::labels
