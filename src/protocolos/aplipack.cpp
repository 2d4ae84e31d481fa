/*
 * Turns the fixed-position text of one box into the common line reading. Decoding picks out the
 * fields and its own errors first, so a text that fails there costs no lookup. The pre-label found
 * by the alphanumeric id then supplies the numeric id, its line is checked, and the parts are
 * joined into the reading. An exception from a lookup passes through to the caller.
 */
#include "protocolos/aplipack.h"

#include "protocolos/numeros.h"

namespace esteira::devices::protocolos {

namespace {

// Kilograms with a point, such as "12.34", in grams as the workstation writes numbers;
// nullopt when the field is not a plain unsigned number.
std::optional<QString> pesoEmGramas(const QString& campo) {
    QString peso = campo.trimmed();
    // In the regional format a point groups thousands, so "1.234" would be read as 1234 kg; with
    // the comma it is 1.234 kg and comes out as "1234" grams.
    if (const qsizetype ponto = peso.indexOf(u'.'); ponto >= 0) peso[ponto] = u',';
    QString digitos = peso;
    if (const qsizetype virgula = digitos.indexOf(u','); virgula >= 0) digitos.remove(virgula, 1);
    // Signs, a second separator, blanks inside: not a weight the controller sends.
    if (!somenteDigitos(digitos)) return std::nullopt;
    const std::optional<double> quilos = lerNumeroRegional(peso);
    if (!quilos) return std::nullopt;
    return escreverNumero(*quilos * 1000);
}

}  // namespace

MensagemAplipack decodificarAplipack(const QString& mensagem) {
    MensagemAplipack m;
    if (mensagem.contains(kAplipackNaoLido)) {
        m.erro = codigo::kAplipackNaoLeu;
        return m;
    }
    m.idAlfanumerico = mensagem.mid(2, 7);
    m.posicoes17a19 = mensagem.mid(16, 3);
    const QString produto = mensagem.mid(10, 6).trimmed();
    // A bad product code sets no error here; lerCaixaAplipack rejects it after both lookups, so a
    // missing pre-label or inactive line is reported first.
    if (somenteDigitos(produto)) m.codigoProduto = lerInteiro(produto);
    const std::optional<QString> gramas = pesoEmGramas(mensagem.mid(20, 5));
    m.pesoGramas = gramas.value_or(QString());

    if (m.idAlfanumerico.isEmpty() || m.idAlfanumerico == u"000000") {
        m.erro = codigo::kSemPreEtiqueta;
    } else if (!gramas || m.pesoGramas.isEmpty() || m.pesoGramas == u"00000" ||
               m.pesoGramas == u"000000") {
        m.erro = codigo::kSemPeso;
    }
    return m;
}

QString montarLeituraAplipack(const MensagemAplipack& mensagem, qint64 idPreEtiqueta) {
    // The parts before the weight add up to 9 + 10 + 2 + 3 + 1 = 25 characters, so it starts where
    // pesoDaLeitura looks for it. Product 1234, id 567, "ABC" and 12340 grams give
    // "0000012340000000567R1ABC%12340g".
    return completarZerosEsquerda(QString::number(mensagem.codigoProduto.value_or(0)), 9) +
           completarZerosEsquerda(QString::number(idPreEtiqueta), 10) + u"R1"_qs +
           mensagem.posicoes17a19 + u'%' + mensagem.pesoGramas + u'g';
}

ResultadoLeitura lerCaixaAplipack(const QString& mensagem, ConsultaCaixas& consulta) {
    const MensagemAplipack m = decodificarAplipack(mensagem);
    if (m.erro != codigo::kNenhum) return rejeitar(m.erro, mensagem, mensagem);

    ResultadoLeitura r;
    r.bruto = mensagem;
    r.preEtiqueta = consulta.preEtiquetaPorIdAlfa(m.idAlfanumerico);
    if (!r.preEtiqueta) {
        r.erro = codigo::kCaixaNaoExiste;
    } else {
        r.linha = consulta.linhaAutomatica(r.preEtiqueta->idLinhaProducao);
        if (!r.linha) {
            r.erro = codigo::kLinhaInativa;
        } else if (!m.codigoProduto) {
            r.erro = codigo::kSemPreEtiqueta;
        }
    }
    if (r.erro != codigo::kNenhum) {
        // Unlike rejeitar, this path keeps the pre-label and line already found in the result.
        r.leitura = textoParaEvento(mensagem);
        return r;
    }
    r.leitura = montarLeituraAplipack(m, r.preEtiqueta->idPreEtiqueta);
    return r;
}

}  // namespace esteira::devices::protocolos
