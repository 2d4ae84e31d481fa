// libFuzzer target: the conveyor suppliers' messages. The first byte picks the part: the
// Torfresma or Aplipack framing with the decoders behind it, the generic line's barcode and
// weight, the Asuan slots, or the strict number readers. Checks the framers' limits, that a box
// passes only with the reading its protocol defines (rejected boxes carry the text for the event
// row), and that numbers read back from what the writers write.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocolos/aplipack.h"
#include "protocolos/asuan.h"
#include "protocolos/enquadramento.h"
#include "protocolos/linha_generica.h"
#include "protocolos/numeros.h"
#include "protocolos/torfresma.h"

using namespace esteira::devices::protocolos;

namespace {

// Uses abort rather than assert, so the checks also run in a build with NDEBUG, and libFuzzer
// saves the input that led there.
void exigir(bool condicao) {
    if (!condicao) abort();
}

// Lookups that find a pre-label unless its key starts with "9" and a line unless it is odd, so
// every branch of the readers is reached.
class Consulta : public ConsultaCaixas {
public:
    std::optional<PreEtiqueta> preEtiquetaPorIdAlfa(const QString& idAlfa) override {
        if (idAlfa.startsWith(u'9')) return std::nullopt;
        return PreEtiqueta{qint64(qHash(idAlfa) % 1000000000), qint64(idAlfa.size())};
    }
    std::optional<PreEtiqueta> preEtiquetaPorId(qint64 id) override {
        // The number is written without leading zeros, so a label's 0000000091 is looked up as 91
        // and refused.
        if (QString::number(id).startsWith(u'9')) return std::nullopt;
        return PreEtiqueta{id, id % 7};
    }
    std::optional<LinhaAutomatica> linhaAutomatica(qint64 idLinha) override {
        if (idLinha % 2) return std::nullopt;
        return LinhaAutomatica{1, 500};
    }
};

// The reading of a rejection is the event text, not the raw message: it stays within
// kTamanhoTextoEvento and holds no NUL even if the message does.
void conferirRejeitada(const ResultadoLeitura& r, const QString& mensagem) {
    exigir(r.erro != codigo::kNenhum && r.leitura == textoParaEvento(mensagem));
    exigir(r.leitura.size() <= kTamanhoTextoEvento && !r.leitura.contains(QChar(u'\0')));
}

// Grams as the workstation writes them, read back: the kilograms times 1000.
void conferirGramas(const QString& gramas, double quilos) {
    const auto lido = lerNumeroRegional(gramas);
    // The fixed part of the tolerance covers weights near zero, the relative part large ones: 2 kg
    // must read back as 2000 g within about 0.000001.
    exigir(lido && std::fabs(*lido - quilos * 1000) <= 1e-6 + std::fabs(quilos) * 1e-10);
}

// Cuts the bytes into pieces of pedaco and moves an invented clock by passoMs after each, so that
// messages get split and silences fall between pieces. Each framed message then goes through the
// decoder.
void torfresma(const QByteArray& bytes, qsizetype pedaco, int passoMs) {
    EnquadramentoTorfresma quadro;
    qint64 agora = 0;
    QList<QString> mensagens;
    for (qsizetype de = 0; de < bytes.size(); de += pedaco) {
        mensagens += quadro.receber(bytes.mid(de, pedaco), agora).mensagens;
        agora += passoMs;
        if (const auto prazo = quadro.proximoPrazo(); prazo && *prazo <= agora)
            mensagens += quadro.expirar(agora).mensagens;
    }
    // No byte came later than agora, so a full quiet time from there must flush whatever is left.
    mensagens += quadro.expirar(agora + EnquadramentoTorfresma::kSilencioPadraoMs).mensagens;
    exigir(!quadro.proximoPrazo());
    for (const QString& m : mensagens) {
        exigir(!m.isEmpty() && m.size() <= EnquadramentoTorfresma::kLimite + 1);
        exigir(m == m.trimmed());
        const ResultadoLeitura r = lerCaixaTorfresma(m);
        if (r.erro == codigo::kNenhum) {
            exigir(r.aceita() && r.leitura == m && somenteDigitos(m.left(19)) && m.endsWith(u'g'));
            // For 0000001230000004321R1004%1500g, 30 characters with a 25-character pre-label,
            // this takes the 4 characters 1500.
            const QString peso = m.mid(kTamanhoPreEtiqueta, m.size() - 1 - kTamanhoPreEtiqueta);
            exigir(peso.front().isDigit() && lerNumeroRegional(peso).has_value());
        } else {
            conferirRejeitada(r, m);
            // This decoder gets no lookup object, so only the text itself can reject a box.
            exigir(r.erro == codigo::kSemPreEtiqueta || r.erro == codigo::kSemPeso);
        }
        exigir(bytesParaControlador(textoDoControlador(m.toLatin1())) == m.toLatin1());
    }
    exigir(respostaRejeitada(QString::fromLatin1(bytes)).startsWith("400: "));
}

// Fed like torfresma, but each message is also decoded on its own, so that the reading built with
// the lookups can be compared with the decoded fields.
void aplipack(const QByteArray& bytes, qsizetype pedaco, int passoMs) {
    EnquadramentoAplipack quadro;
    Consulta consulta;
    qint64 agora = 0;
    QList<QString> mensagens;
    for (qsizetype de = 0; de < bytes.size(); de += pedaco) {
        const Quadros q = quadro.receber(bytes.mid(de, pedaco), agora);
        mensagens += q.mensagens;
        agora += passoMs;
        if (const auto prazo = quadro.proximoPrazo(); prazo && *prazo <= agora)
            mensagens += quadro.expirar(agora).mensagens;
    }
    mensagens += quadro.expirar(agora + EnquadramentoAplipack::kSilencioMs).mensagens;
    exigir(!quadro.proximoPrazo());
    for (const QString& m : mensagens) {
        exigir(!m.isEmpty() && m == m.trimmed() && m.size() <= EnquadramentoAplipack::kLimite);
        exigir(!m.contains(u'\r') && !m.contains(u'\n'));
        const MensagemAplipack d = decodificarAplipack(m);
        const ResultadoLeitura r = lerCaixaAplipack(m, consulta);
        if (r.erro != codigo::kNenhum) {
            exigir(r.leitura == textoParaEvento(m));
            continue;
        }
        exigir(d.erro == codigo::kNenhum && d.codigoProduto && r.preEtiqueta && r.linha);
        const QString& l = r.leitura;
        exigir(l.endsWith(u'g') && l.mid(19, 2) == u"R1" && l.mid(24, 1) == u"%");
        // A product code of 1000000000 or more does not fit in the nine leading digits, so the
        // comparison is waived for it.
        exigir(lerInteiro(l.left(9)) == d.codigoProduto || *d.codigoProduto >= 1000000000);
        exigir(l.mid(25, l.size() - 26) == d.pesoGramas && !d.pesoGramas.isEmpty());
        exigir(lerNumeroRegional(d.pesoGramas).has_value());
    }
}

// Runs the two steps in their order: the barcode check, then the weighing on its result. Each
// early return is a stage where the box may stop, with the fields it must have by then.
void linhaGenerica(const QString& codigo, const QString& peso) {
    Consulta consulta;
    const ResultadoLeitura inicio = verificarPreEtiquetaGenerica(codigo, consulta);
    if (inicio.erro == codigo::kTamanhoEtiqueta) {
        // With a wrong length the reading is the fixed rejection text, and the scanned code goes
        // to complemento.
        exigir(codigo.size() != kTamanhoPreEtiqueta && inicio.leitura == kLeituraRejeitada);
        exigir(inicio.complemento == textoParaEvento(codigo));
        return;
    }
    exigir(codigo.size() == kTamanhoPreEtiqueta);
    if (inicio.erro == codigo::kSemPreEtiqueta) {
        conferirRejeitada(inicio, codigo);
        return;
    }
    exigir(inicio.leitura == codigo);
    if (inicio.erro == codigo::kCaixaNaoExiste) {
        exigir(!inicio.preEtiqueta && !inicio.linha);
        return;
    }
    // Characters 9 to 18 hold the pre-label id: 0000004321 gives 4321.
    exigir(inicio.preEtiqueta &&
           inicio.preEtiqueta->idPreEtiqueta == lerInteiro(codigo.mid(9, 10)));
    if (inicio.erro == codigo::kLinhaInativa) {
        // Weighing must not clear an earlier error, whatever the weight.
        exigir(!inicio.linha && concluirPesagemGenerica(inicio, peso).erro == inicio.erro);
        return;
    }
    exigir(inicio.erro == codigo::kNenhum && inicio.linha);
    const ResultadoLeitura fim = concluirPesagemGenerica(inicio, peso);
    if (fim.erro != codigo::kNenhum) {
        exigir(fim.leitura == codigo);
        return;
    }
    exigir(fim.aceita() && fim.leitura.startsWith(codigo) && fim.leitura.endsWith(u'g'));
    const auto quilos = lerNumeroRegional(peso.trimmed());
    exigir(quilos && *quilos >= 0);
    // The 26 left out are the 25 characters of the pre-label and the final g.
    conferirGramas(fim.leitura.mid(kTamanhoPreEtiqueta, fim.leitura.size() - 26), *quilos);
}

// Piece 0 answers for the identifier slot and piece n + 1 for any other slot n; a missing piece or
// a lone ? gives a slot without a value.
void asuan(const QList<QByteArray>& partes) {
    const ResultadoLeitura r = lerCaixaAsuan([&](int slot) -> std::optional<QString> {
        const int i = slot == kSlotIdentificador ? 0 : slot + 1;
        if (i >= partes.size() || partes[i] == "?") return std::nullopt;
        return QString::fromUtf8(partes[i]);
    });
    exigir(r.leitura.size() <= kSlotsLeitura);
    for (const QChar c : r.leitura)
        exigir(!c.isSurrogate() && c != QChar(u'\0'));
    // split returns at least one piece even for empty input, so partes[0] exists.
    if (r.aceita()) exigir(QString::fromUtf8(partes[0]) == u"1");
}

void numeros(const QString& texto) {
    if (const auto n = lerInteiro(texto)) {
        exigir(lerInteiro(QString::number(*n)) == n);
        const QString t = texto.trimmed();
        // Accepted text is all digits exactly when it has no sign: 12 passes somenteDigitos, +12
        // does not.
        exigir(somenteDigitos(t) == !(t.startsWith(u'-') || t.startsWith(u'+')));
    }
    if (const auto v = lerNumeroRegional(texto)) {
        exigir(std::isfinite(*v));
        const auto relido = lerNumeroRegional(escreverNumero(*v));
        exigir(relido && std::fabs(*relido - *v) <= 1e-6 + std::fabs(*v) * 1e-14);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // Two control bytes come before the data, so shorter input is ignored.
    if (tamanho < 2) return 0;
    const QByteArray resto(reinterpret_cast<const char*>(dados + 2), qsizetype(tamanho - 2));
    // One byte sets both size and pace: 130 gives pieces of 1 + 130 % 64 = 3 bytes and, with 130 /
    // 64 = 2, steps of 400 ms for Torfresma or 40 ms for Aplipack.
    const qsizetype pedaco = 1 + dados[1] % 64;
    switch (dados[0] % 5) {
        case 0:
            torfresma(resto, pedaco, dados[1] / 64 * 200);
            break;
        case 1:
            aplipack(resto, pedaco, dados[1] / 64 * 20);
            break;
        case 2: {
            // The first NUL parts the barcode from the weight; without one everything is barcode
            // and the weight is empty.
            const qsizetype nul = resto.indexOf('\0');
            linhaGenerica(QString::fromLatin1(resto.left(nul < 0 ? resto.size() : nul)),
                          nul < 0 ? QString() : QString::fromLatin1(resto.mid(nul + 1)));
            break;
        }
        case 3:
            asuan(resto.split('\0'));
            break;
        default:
            numeros(QString::fromUtf8(resto));
            break;
    }
    return 0;
}
