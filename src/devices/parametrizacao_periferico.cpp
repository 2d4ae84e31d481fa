/*
 * Loads the peripheral configuration of one workstation with a single joined query and converts
 * the first row, column by column, into a TParametrizacaoPeriferico. The statement itself settles
 * precedence: for most scale settings the scale item's value wins and the workstation's value
 * fills the gaps, while reader and classifier settings come from the workstation alone. Numbers
 * pass through a small row reader that checks their range, and parity and flow control texts
 * become enums through two lookup functions. A failed conversion raises out of the load, so a
 * caller gets either a complete record or none.
 */
#include "parametrizacao_periferico.h"

#include <limits>
#include <stdexcept>

#include "db/query.h"
#include "host/portas.h"

namespace esteira::devices {

// The whole text is compared after upper-casing, without trimming, so "PAR " with a trailing blank
// ends as space parity, and so does "Impar" without its accent. An empty text gives ppEspaco
// although the record's initial parity is ppNenhum, so a loaded row with an empty parity differs
// from a record for which no row was found.
TParidadePeriferico ParidadeDeTexto(const QString& texto) {
    const QString chave = texto.toUpper();
    if (chave == u"NENHUM") return TParidadePeriferico::ppNenhum;
    if (chave == u"PAR") return TParidadePeriferico::ppPar;
    if (chave == u"ÍMPAR") return TParidadePeriferico::ppImpar;
    if (chave == u"MARCA") return TParidadePeriferico::ppMarca;
    return TParidadePeriferico::ppEspaco;
}

// Here the fallback equals the record's initial value, cfNenhum, so "NENHUM", an empty text and an
// unknown word all give the same result and need no test of their own.
TControleFluxo ControleFluxoDeTexto(const QString& texto) {
    const QString chave = texto.toUpper();
    if (chave == u"HARDWARE") return TControleFluxo::cfHardware;
    if (chave == u"SOFTWARE") return TControleFluxo::cfSoftware;
    return TControleFluxo::cfNenhum;
}

namespace {

// The same statement for both endings up to the condition on the scale item. Four columns
// (CASAS_DECIMAIS_ARREDONDA_PESO, TAMANHO_STRING_LEITOR_PH, EQUIP_CLAS_UTILIZA,
// TAMANHO_STRING_LEITOR_2) are selected and not read; they belong to the stored configuration.
const char* const kSqlRotinasBalanca =
    "SELECT /*ROTINASBALANCA*/\n"
    "       COALESCE(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) AS ARMAZENA_BUFFER,\n"
    "       COALESCE(PBI.BITS_DADOS, P.BITS_DADOS) AS BITS_DADOS,\n"
    "       COALESCE(PBI.BITS_PARADA, P.BITS_PARADA) AS BITS_PARADA,\n"
    "       COALESCE(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) AS BITS_SEGUNDOS,\n"
    "       COALESCE(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) AS CARACTER_ESTAB,\n"
    "       COALESCE(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) AS CARACTER_ZERADA,\n"
    "       COALESCE(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) AS "
    "CASAS_DECIMAIS_ARREDONDA_PESO,\n"
    "       COALESCE(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) AS CONTROLE_FLUXO,\n"
    "       COALESCE(PBI.FIM_STRING, P.FIM_STRING) AS FIM_STRING,\n"
    "       COALESCE(PBI.INICIO_STRING, P.INICIO_STRING) AS INICIO_STRING,\n"
    "       COALESCE(PBI.INTERVALO_PESO, P.INTERVALO_PESO) AS INTERVALO_PESO,\n"
    "       COALESCE(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) AS MASCARA_STRING_PESO,\n"
    "       COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) AS NUMERO_DECIMAIS,\n"
    "       COALESCE(PBI.PARIDADE, P.PARIDADE) AS PARIDADE,\n"
    "       COALESCE(PBI.PORTA, P.PORTA) AS PORTA,\n"
    "       COALESCE(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) AS POSICOES_ESTAB,\n"
    "       COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) AS POSICOES_PESO,\n"
    "       COALESCE(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) AS "
    "QUANTIDADE_VERIFICACAO_PESO,\n"
    "       COALESCE(PBI.SLEEP, P.SLEEP) AS SLEEP,\n"
    "       COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) AS TAMANHO_STRING,\n"
    "       COALESCE(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) AS "
    "UTILIZA_ESTABILIZACAO_BALANCA,\n"
    "       COALESCE(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) AS "
    "VARIACAO_VERIFICACAO_PESO,\n"
    "       COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) AS NOME_MODELO_BALANCA,\n"
    "       COALESCE(B.ROTINA, 'G') AS ROTINA,\n"
    "       P.UTILIZA_ESTABILIZACAO_BALANCAO,\n"
    "       P.PORTA_LEITOR,\n"
    "       P.TIPO_LEITOR,\n"
    "       P.STRING_INICIO_LEITOR,\n"
    "       P.STRING_FIM_LEITOR,\n"
    "       P.BITS_SEGUNDOS_LEITOR,\n"
    "       P.BITS_DADOS_LEITOR,\n"
    "       P.BITS_PARADA_LEITOR,\n"
    "       P.USA_SPOOL_IMPRESSAO_ETIQUETA,\n"
    "       P.TERMINAL_SEM_PORTA_SERIAL,\n"
    "       P.PARIDADE_LEITOR,\n"
    "       P.CONTROLE_FLUXO_LEITOR,\n"
    "       P.TAMANHO_STRING_LEITOR_PH,\n"
    "       P.NUMERO_DECIMAIS_MEDICAO_PH,\n"
    "       P.POSICAO_INICIO_MEDICAO_PH,\n"
    "       P.TAMANHO_MEDICAO_PH,\n"
    "       P.STRING_FIM_LEITOR_PH,\n"
    "       P.STRING_INICIO_LEITOR_PH,\n"
    "       P.CONTROLE_FLUXO_LEITOR_PH,\n"
    "       P.BITS_PARADA_LEITOR_PH,\n"
    "       P.PARIDADE_LEITOR_PH,\n"
    "       P.BITS_DADOS_LEITOR_PH,\n"
    "       P.BITS_SEGUNDOS_LEITOR_PH,\n"
    "       P.PORTA_LEITOR_PH,\n"
    "       P.TIPO_LEITOR_PH,\n"
    "       P.UTILIZA_RFID,\n"
    "       P.UTILIZA_LEITOR_PH,\n"
    "       P.EQUIP_CLAS_CONFIRMACAO_AUTO,\n"
    "       P.EQUIP_CLAS_CARC_INI_STR,\n"
    "       P.EQUIP_CLAS_CARC_FIM_STR,\n"
    "       P.EQUIP_CLAS_UTILIZA,\n"
    "       P.EQUIP_CLAS_PORTA,\n"
    "       P.EQUIP_CLAS_BITS_SEGUNDOS,\n"
    "       P.EQUIP_CLAS_BITS_DADOS,\n"
    "       P.EQUIP_CLAS_PARIDADE,\n"
    "       P.EQUIP_CLAS_BITS_PARADA,\n"
    "       P.EQUIP_CLAS_CONTROLE_FLUXO,\n"
    "       P.EQUIP_CLAS_INICIO_TOUCINHO,\n"
    "       P.EQUIP_CLAS_TAMANHO_TOUCINHO,\n"
    "       P.EQUIP_CLAS_INICIO_LOMBO,\n"
    "       P.EQUIP_CLAS_TAMANHO_LOMBO,\n"
    "       P.EQUIP_CLAS_INICIO_PCM,\n"
    "       P.EQUIP_CLAS_TAMANHO_PCM,\n"
    "       PBI.COMANDO_LEITURA_BALANCA,\n"
    "       PBI.PROTOCOLO_CAPTURA_PESO,\n"
    "       P.TROCAR_PROD_BALANCA_ZERADA,\n"
    "       PBI.COMUNICACAO,\n"
    "       PBI.id_parametro_balanca_item,\n"
    "       PBI.detectar_porta_serial,\n"
    "       PBI.IP,\n"
    "       PBI.IP_PORTA,\n"
    "       P.PORTA_IMPRESSORA_1,\n"
    "       P.PORTA_IMPRESSORA_2,\n"
    "       P.TERMINAL_DIF,\n"
    "       PBI.ID_PARAMETRO_BALANCA_ITEM,\n"
    "       COALESCE(PBI.TAMANHO_BUFFER, 0) AS TAMANHO_BUFFER,\n"
    "       P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"
    "       P.TIPO_LEITOR_2,\n"
    "       P.PORTA_LEITOR_2,\n"
    "       P.BITS_SEGUNDOS_LEITOR_2,\n"
    "       P.BITS_DADOS_LEITOR_2,\n"
    "       P.PARIDADE_LEITOR_2,\n"
    "       P.BITS_PARADA_LEITOR_2,\n"
    "       P.CONTROLE_FLUXO_LEITOR_2,\n"
    "       P.TAMANHO_STRING_LEITOR_2,\n"
    "       P.STRING_INICIO_LEITOR_2,\n"
    "       P.STRING_FIM_LEITOR_2,\n"
    "       P.ENV_FEEDBACK_LEITOR_SERIAL_2,\n"
    "       P.ATIVA_LEITOR_2,\n"
    "       P.ID_PARAMETRO_BALANCA,\n"
    "       COALESCE(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) AS FORMA_ENVIO_PESO,\n"
    "       COALESCE(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) AS "
    "POSICAO_INICIO_SEQ_PESAGEM,\n"
    "       COALESCE(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) AS TAMANHO_SEQ_PESAGEM\n"
    "  FROM KESTO_PCP.PARAMETRO_BALANCA P\n"
    "  LEFT JOIN KESTO_PCP.PARAMETRO_BALANCA_ITEM PBI\n"
    "    ON PBI.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
    "  LEFT JOIN KESTO_PCP.BALANCA B\n"
    "    ON B.ID_BALANCA = PBI.ID_BALANCA\n"
    " WHERE P.ESTACAO = :NOME_ESTACAO\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n";

// Follows directly on the WHERE clause of the shared statement. A condition on PBI in the WHERE
// discards the null-filled row of the left join, so an item id that does not belong to this
// workstation yields no row at all, even when the workstation itself exists.
const char* const kSqlItemInformado = "   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA";
// The default item, or the workstation row alone when it has no items; the always-true
// comparison keeps ITEM_BALANCA a parameter of this form too.
const char* const kSqlItemPadrao =
    "   AND COALESCE(PBI.PADRAO, 1) = 1\n"
    "   AND :ITEM_BALANCA = :ITEM_BALANCA";

// Reads the columns of the current row, checking that each value fits its field.
class Linha {
public:
    // Keeps only a reference, so the query must outlive this object, and the columns read are
    // those of whatever row the query stands on at the time of the call.
    explicit Linha(const db::Query& consulta) : consulta_(consulta) {}

    QString texto(const char* coluna) const {
        return consulta_.field(QLatin1String(coluna)).asString();
    }
    // Used for stop bits, where a value such as 1.5 must keep its fraction, and for the ids. No
    // range check is made here.
    double real(const char* coluna) const {
        return consulta_.field(QLatin1String(coluna)).asFloat();
    }
    // The three integer readers differ only in the accepted range: -2147483648 to 2147483647 here,
    // -32768 to 32767 for smallInt and 0 to 65535 for portaTcp. Choose the one that matches the
    // type of the target field, since a wider one would let the assignment narrow the value
    // silently.
    qint32 inteiro(const char* coluna) const { return dentro<qint32>(coluna); }
    qint16 smallInt(const char* coluna) const { return dentro<qint16>(coluna); }
    quint16 portaTcp(const char* coluna) const { return dentro<quint16>(coluna); }

private:
    // Reads the column at 64 bits first and narrows only after the check, so a value that is too
    // large is reported instead of wrapping round. For a quint16, 70000 would otherwise become
    // 4464.
    template <typename T>
    T dentro(const char* coluna) const {
        const qint64 valor = consulta_.field(QLatin1String(coluna)).asInteger();
        // Both limits widen to qint64 for the comparison, which holds for the types used here. An
        // unsigned 64-bit T would turn it into an unsigned comparison and let negative values be
        // misjudged.
        if (valor < std::numeric_limits<T>::min() || valor > std::numeric_limits<T>::max()) {
            // The text names the column, the limits and the value: 70000 in IP_PORTA gives
            // "Parâmetro de periférico IP_PORTA fora do intervalo (0 a 65535): 70000".
            throw std::range_error(
                QStringLiteral("Parâmetro de periférico %1 fora do intervalo (%2 a %3): %4")
                    .arg(QLatin1String(coluna))
                    .arg(qint64(std::numeric_limits<T>::min()))
                    .arg(qint64(std::numeric_limits<T>::max()))
                    .arg(valor)
                    .toStdString());
        }
        return static_cast<T>(valor);
    }

    const db::Query& consulta_;
};

}  // namespace

// Builds the record in a local variable and returns it only at the end, so a std::range_error from
// any column leaves the caller with no half-filled record.
TParametrizacaoPeriferico CarregarParametrosPeriferico(int codigoEmpresa,
                                                       const QString& nomeEstacao,
                                                       int itemBalanca) {
    TParametrizacaoPeriferico p;
    // Item 0 selects the default-item form. There a null PADRAO counts as 1, which admits both the
    // workstation without items and an item whose flag was never set. A workstation whose items
    // all have PADRAO 0 gives no row.
    const QString sql = QLatin1String(kSqlRotinasBalanca) +
                        QLatin1String(itemBalanca != 0 ? kSqlItemInformado : kSqlItemPadrao);
    db::Query consulta(sql);
    consulta.bind(QStringLiteral("NOME_ESTACAO"), nomeEstacao, db::ParamType::Text);
    consulta.bind(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa, db::ParamType::Integer);
    // Bound in both forms. In the default form it is 0 and the comparison reads 0 = 0; a null
    // would make it unknown and drop every row.
    consulta.bind(QStringLiteral("ITEM_BALANCA"), itemBalanca, db::ParamType::Integer);
    consulta.open();
    // Must come before the column reads, which need a current row. The record returned here still
    // has the stabilisation fields at 1, not 0, as its initialisers set them.
    if (consulta.isEmpty()) return p;

    // The statement has no order: with several default items the database's first row wins.
    const Linha linha(consulta);
    p.Parametrizado = true;
    // Only 1 counts as true; 0, 2 or -1 give false. The flags kept as integers are copied
    // unchanged instead.
    p.ArmazenaBuffer = linha.inteiro("ARMAZENA_BUFFER") == 1;
    // The joined scale model's name comes first and the workstation's BALANCA text second.
    // Upper-casing lets later comparisons ignore how the name was typed.
    p.Balanca = linha.texto("NOME_MODELO_BALANCA").toUpper();
    // The query supplies 'G' when no scale model is joined or its ROTINA is null.
    p.TipoRotinaBalanca = linha.texto("ROTINA").toUpper();
    // The serial port names of the scale, the readers and the classifier all go through the same
    // normalisation.
    p.PortaComunicacao = host::normalizarNomePorta(linha.texto("PORTA"));
    p.TempoEspera = linha.inteiro("SLEEP");
    // Keeps at most the first character; an empty text stays empty, so code using this field
    // cannot assume that a character exists.
    p.CaracterEstab = linha.texto("CARACTER_ESTAB").left(1);
    p.CaracterOsc = linha.texto("CARACTER_ZERADA").left(1);
    p.MascaraStringPeso = linha.texto("MASCARA_STRING_PESO");
    p.UtilizaEstabilizacaoBalanca = linha.inteiro("UTILIZA_ESTABILIZACAO_BALANCA");
    // Unlike the field above, this one has no item-level override.
    p.UtilizaEstabilizacaoBalancao = linha.inteiro("UTILIZA_ESTABILIZACAO_BALANCAO");
    p.TamanhoBuffer = linha.inteiro("TAMANHO_BUFFER");
    p.TamanhoString = linha.inteiro("TAMANHO_STRING");
    p.NumeroDecimais = linha.inteiro("NUMERO_DECIMAIS");
    // The start and end of the scale's string are stored as numbers, whereas the readers'
    // delimiters further down are texts.
    p.CaracterInicio = linha.inteiro("INICIO_STRING");
    p.CaracterFim = linha.inteiro("FIM_STRING");
    p.PosicoesInicioPeso = linha.inteiro("POSICOES_PESO");
    p.PosicoesInicioEstab = linha.inteiro("POSICOES_ESTAB");
    p.QuantidadeVerificacaoPeso = linha.inteiro("QUANTIDADE_VERIFICACAO_PESO");
    p.VariacaoVerificacaoPeso = double(linha.inteiro("VARIACAO_VERIFICACAO_PESO"));
    p.BitsSegundos = linha.inteiro("BITS_SEGUNDOS");
    p.BitsDados = linha.inteiro("BITS_DADOS");
    p.BitsParada = linha.real("BITS_PARADA");
    p.Paridade = ParidadeDeTexto(linha.texto("PARIDADE"));
    p.ControleFluxo = ControleFluxoDeTexto(linha.texto("CONTROLE_FLUXO"));
    p.IntervaloPeso = linha.inteiro("INTERVALO_PESO");
    // From here the reader settings come from the workstation row only, so they are the same
    // whichever scale item was asked for.
    p.PortaComunicacaoLeitor = host::normalizarNomePorta(linha.texto("PORTA_LEITOR"));
    p.TipoLeitor = linha.texto("TIPO_LEITOR");
    p.StringInicioLeitor = linha.texto("STRING_INICIO_LEITOR");
    p.StringFimLeitor = linha.texto("STRING_FIM_LEITOR");
    p.BitsSegundosLeitor = linha.inteiro("BITS_SEGUNDOS_LEITOR");
    p.BitsDadosLeitor = linha.inteiro("BITS_DADOS_LEITOR");
    p.BitsParadaLeitor = linha.real("BITS_PARADA_LEITOR");
    p.ParidadeLeitor = ParidadeDeTexto(linha.texto("PARIDADE_LEITOR"));
    p.ControleFluxoLeitor = ControleFluxoDeTexto(linha.texto("CONTROLE_FLUXO_LEITOR"));
    p.EnviarFeedBackLeitorSerial = linha.inteiro("ENVIAR_FEEDBACK_LEITOR_SERIAL");
    // These three fall back from the item to the scale model, not to the workstation.
    p.FormaEnvioPeso = linha.inteiro("FORMA_ENVIO_PESO");
    p.PosicaoInicioIndicadorPesagem = linha.inteiro("POSICAO_INICIO_SEQ_PESAGEM");
    p.TamanhoIndicadorPesagem = linha.inteiro("TAMANHO_SEQ_PESAGEM");
    // The second reader's settings are loaded whatever this value is, so a consumer has to look at
    // it before using them.
    p.AtivaLeitor2 = linha.inteiro("ATIVA_LEITOR_2");
    p.PortaComunicacaoLeitor2 = host::normalizarNomePorta(linha.texto("PORTA_LEITOR_2"));
    p.TipoLeitor2 = linha.texto("TIPO_LEITOR_2");
    p.StringInicioLeitor2 = linha.texto("STRING_INICIO_LEITOR_2");
    p.StringFimLeitor2 = linha.texto("STRING_FIM_LEITOR_2");
    p.BitsSegundosLeitor2 = linha.inteiro("BITS_SEGUNDOS_LEITOR_2");
    p.BitsDadosLeitor2 = linha.inteiro("BITS_DADOS_LEITOR_2");
    p.BitsParadaLeitor2 = linha.real("BITS_PARADA_LEITOR_2");
    p.ParidadeLeitor2 = ParidadeDeTexto(linha.texto("PARIDADE_LEITOR_2"));
    p.ControleFluxoLeitor2 = ControleFluxoDeTexto(linha.texto("CONTROLE_FLUXO_LEITOR_2"));
    p.EnviarFeedBackLeitorSerial2 = linha.inteiro("ENV_FEEDBACK_LEITOR_SERIAL_2");
    p.PortaComunicacaoLeitorPH = host::normalizarNomePorta(linha.texto("PORTA_LEITOR_PH"));
    p.TipoLeitorPH = linha.texto("TIPO_LEITOR_PH");
    p.BitsSegundosLeitorPH = linha.inteiro("BITS_SEGUNDOS_LEITOR_PH");
    p.BitsDadosLeitorPH = linha.inteiro("BITS_DADOS_LEITOR_PH");
    p.BitsParadaLeitorPH = linha.real("BITS_PARADA_LEITOR_PH");
    p.ParidadeLeitorPH = ParidadeDeTexto(linha.texto("PARIDADE_LEITOR_PH"));
    p.ControleFluxoLeitorPH = ControleFluxoDeTexto(linha.texto("CONTROLE_FLUXO_LEITOR_PH"));
    // Likewise only a value: the pH reader's columns are read and range-checked even when it is 0.
    p.TerminalPossuiLeitorPH = linha.inteiro("UTILIZA_LEITOR_PH");
    p.StringInicioLeitorPH = linha.texto("STRING_INICIO_LEITOR_PH");
    p.StringFimLeitorPH = linha.texto("STRING_FIM_LEITOR_PH");
    p.TamanhoMedicaoPH = linha.inteiro("TAMANHO_MEDICAO_PH");
    p.PosicaoInicioMedicaoPH = linha.inteiro("POSICAO_INICIO_MEDICAO_PH");
    p.NumeroDecimaisMedicaoPH = linha.inteiro("NUMERO_DECIMAIS_MEDICAO_PH");
    p.UsaSpoolImpressaoEtiqueta = linha.inteiro("USA_SPOOL_IMPRESSAO_ETIQUETA") == 1;
    p.TerminalSemPortaSerial = linha.inteiro("TERMINAL_SEM_PORTA_SERIAL");
    p.utilizaRFID = linha.inteiro("UTILIZA_RFID");
    p.EquipClasConfirmacaoAuto = linha.inteiro("EQUIP_CLAS_CONFIRMACAO_AUTO") == 1;
    p.EquipClasCarcIniStr = linha.texto("EQUIP_CLAS_CARC_INI_STR");
    p.EquipClasCarcFimStr = linha.texto("EQUIP_CLAS_CARC_FIM_STR");
    p.EquipClasPortaComunicacao = host::normalizarNomePorta(linha.texto("EQUIP_CLAS_PORTA"));
    p.EquipClasBitsSegundos = linha.inteiro("EQUIP_CLAS_BITS_SEGUNDOS");
    p.EquipClasBitsDados = linha.inteiro("EQUIP_CLAS_BITS_DADOS");
    p.EquipClasBitsParada = double(linha.inteiro("EQUIP_CLAS_BITS_PARADA"));
    p.EquipClasParidade = ParidadeDeTexto(linha.texto("EQUIP_CLAS_PARIDADE"));
    p.EquipClasControleFluxo = ControleFluxoDeTexto(linha.texto("EQUIP_CLAS_CONTROLE_FLUXO"));
    // The classifier's positions and lengths are 16-bit fields, so a stored 40000 stops the whole
    // load.
    p.PosicaoInicialToucinho = linha.smallInt("EQUIP_CLAS_INICIO_TOUCINHO");
    p.TamanhoToucinho = linha.smallInt("EQUIP_CLAS_TAMANHO_TOUCINHO");
    p.PosicaoInicialLombo = linha.smallInt("EQUIP_CLAS_INICIO_LOMBO");
    p.TamanhoLombo = linha.smallInt("EQUIP_CLAS_TAMANHO_LOMBO");
    p.PosicaoCarneMagra = linha.smallInt("EQUIP_CLAS_INICIO_PCM");
    p.TamanhoCarneMagra = linha.smallInt("EQUIP_CLAS_TAMANHO_PCM");
    p.ComandoLeituraPrix = linha.smallInt("COMANDO_LEITURA_BALANCA");
    // The same column also fills protocoloCapturaPeso below, so after a load the two fields hold
    // the same number.
    p.protocoloBalancaPrix = linha.smallInt("PROTOCOLO_CAPTURA_PESO");
    p.trocarProdBalancaZerada = linha.smallInt("TROCAR_PROD_BALANCA_ZERADA");
    p.protocoloCapturaPeso = linha.smallInt("PROTOCOLO_CAPTURA_PESO");
    // Printer ports are kept exactly as stored, without the normalisation applied to serial ports.
    p.portaImpressora1 = linha.texto("PORTA_IMPRESSORA_1");
    p.portaImpressora2 = linha.texto("PORTA_IMPRESSORA_2");
    // The transport, address and TCP port exist only on the scale item; the workstation row offers
    // no fallback for them.
    p.balancaComunicacao = linha.texto("COMUNICACAO");
    p.balancaIP = linha.texto("IP");
    p.balancaIpPorta = linha.portaTcp("IP_PORTA");
    p.terminalDIF = linha.smallInt("TERMINAL_DIF");
    p.detectar_porta_serial = linha.smallInt("detectar_porta_serial");
    // The ids are stored as doubles inside the QVariant, the same type as their initial 0.0. Whole
    // ids stay exact up to 2^53.
    p.id_parametro_balanca_item = QVariant(linha.real("id_parametro_balanca_item"));
    p.id_parametro_balanca = QVariant(linha.real("ID_PARAMETRO_BALANCA"));
    return p;
}

}  // namespace esteira::devices
