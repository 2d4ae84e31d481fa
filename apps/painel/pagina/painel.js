// The plant's panel: one tile per line, kept current by the server's pushes over a WebSocket
// (one refresh round on the server serves every open page). Text only ever goes in through
// textContent.
"use strict";

const estado = { documento: null, linhaAberta: null, soma: null, socket: null };

function el(tag, classe, texto) {
  const e = document.createElement(tag);
  if (classe) e.className = classe;
  if (texto !== undefined && texto !== null) e.textContent = texto;
  return e;
}

// "HH:mm" of a server time, with the day when it is not the server's day.
function hora(iso, agora) {
  if (!iso) return "";
  const [dia, tempo] = iso.split("T");
  const hhmm = tempo.slice(0, 5);
  if (agora && agora.startsWith(dia)) return hhmm;
  const [a, m, d] = dia.split("-");
  return `${d}/${m}/${a} ${hhmm}`;
}

function numero(valor, casas) {
  return Number(valor).toLocaleString("pt-BR", { minimumFractionDigits: casas, maximumFractionDigits: casas });
}

function textoSituacao(linha, agora) {
  const desde = hora(linha.desde, agora);
  switch (linha.situacao) {
    case "executando": return `Executando desde ${desde}`;
    case "parada": return desde ? `Parada desde ${desde}` : "Parada";
    case "sem notícia": return `Sem notícia desde ${desde}`;
    default: return "Nenhuma estação";
  }
}

function quadroNumero(campo, valor, rotulo) {
  const q = el("div", "numero");
  const v = el("span", "valor", valor);
  v.dataset.campo = campo;
  q.append(v, el("span", "rotulo", rotulo));
  return q;
}

function tile(linha, agora) {
  const t = el("article", "linha");
  t.dataset.linha = linha.id;
  t.tabIndex = 0;
  if (linha.situacao === "executando") t.classList.add("executando");
  if (linha.situacao === "sem notícia") t.classList.add("sem-noticia");
  if (linha.alarme) t.classList.add("com-alarme");
  t.append(el("h2", null, linha.descricao), el("div", "fornecedor", linha.fornecedor));
  const s = el("div", "situacao", textoSituacao(linha, agora));
  s.dataset.campo = "situacao";
  t.append(s);
  const numeros = el("div", "numeros");
  numeros.append(quadroNumero("gravadas", numero(linha.gravadas, 0), "gravadas hoje"),
                 quadroNumero("rejeitadas", numero(linha.rejeitadas, 0), "rejeitadas hoje"),
                 quadroNumero("caixasPorMinuto", numero(linha.caixasPorMinuto, 1), "caixas/min (10 min)"));
  t.append(numeros);
  if (linha.rejeicoes.length) {
    const lista = el("ul", "rejeicoes");
    lista.dataset.campo = "rejeicoes";
    for (const r of linha.rejeicoes) {
      const item = el("li");
      item.dataset.codigo = r.codigo;
      item.append(el("span", null, `${r.codigo} ${r.texto}`), el("strong", null, numero(r.caixas, 0)));
      lista.append(item);
    }
    t.append(lista);
  }
  if (linha.alarme) {
    const a = el("div", "alarme", linha.alarme.texto);
    a.dataset.campo = "alarme";
    a.append(el("small", null, `desde ${hora(linha.alarme.desde, agora)} (${linha.alarme.estacao})`));
    t.append(a);
  }
  if (linha.etiqueta) {
    const f = el("figure", "etiqueta");
    const img = el("img");
    img.src = linha.etiqueta.imagem;
    img.alt = `Última etiqueta: caixa ${linha.etiqueta.caixa}`;
    f.append(img, el("figcaption", null,
      `Última etiqueta ${hora(linha.etiqueta.em, agora)}, caixa ${linha.etiqueta.caixa} (${linha.etiqueta.estacao})`));
    t.append(f);
  }
  const abrir = () => abrirLinha(linha.id);
  t.addEventListener("click", abrir);
  t.addEventListener("keydown", (ev) => { if (ev.key === "Enter") abrir(); });
  return t;
}

function aviso(id, texto) {
  const a = document.getElementById(id);
  a.textContent = texto || "";
  a.hidden = !texto;
}

function mostrar(documento) {
  estado.documento = documento;
  const agora = documento.agora;
  const main = document.getElementById("linhas");
  const tiles = documento.linhas.map((l) => tile(l, agora));
  main.replaceChildren(...tiles);
  main.classList.toggle("desatualizado", !!documento.erro);
  document.getElementById("relogio").textContent = agora ? `Atualizado às ${hora(agora, agora)}` : "";
  aviso("aviso", documento.erro
    ? `${documento.erro}${agora ? ` — dados de ${hora(agora, agora)}` : ""}` : "");
  document.body.dataset.atualizado = agora || "";
  if (estado.linhaAberta !== null) {
    const linha = documento.linhas.find((l) => l.id === estado.linhaAberta);
    const soma = linha ? linha.gravadas + linha.rejeitadas : null;
    if (linha && soma !== estado.soma) carregarLinha(estado.linhaAberta);
  }
}

function conectar() {
  const protocolo = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(`${protocolo}//${location.host}/ao-vivo`);
  estado.socket = socket;
  socket.onmessage = (ev) => mostrar(JSON.parse(ev.data));
  socket.onclose = () => {
    aviso("aviso", "Sem conexão com o painel — tentando de novo…");
    document.getElementById("linhas").classList.add("desatualizado");
    setTimeout(conectar, 2000);
  };
}

async function carregarLinha(id) {
  try {
    const resposta = await fetch(`/api/linhas/${id}`, { cache: "no-store" });
    const d = await resposta.json();
    if (estado.linhaAberta !== id) return;
    if (!resposta.ok) {
      aviso("detalhe-aviso", d.erro || "Linha não encontrada");
      return;
    }
    aviso("detalhe-aviso", "");
    estado.soma = d.gravadas + d.rejeitadas;
    document.getElementById("detalhe-titulo").textContent = d.descricao;
    const rej = document.querySelector("#detalhe-rejeicoes tbody");
    rej.replaceChildren(...d.rejeicoes.map((r) => {
      const tr = el("tr");
      tr.dataset.codigo = r.codigo;
      tr.append(el("td", null, r.codigo), el("td", null, r.texto), el("td", "numero-celula", numero(r.caixas, 0)));
      return tr;
    }));
    const cab = el("tr");
    cab.append(...d.colunas.map((c) => el("th", null, c)));
    document.querySelector("#detalhe-registros thead").replaceChildren(cab);
    document.querySelector("#detalhe-registros tbody").replaceChildren(...d.registros.map((r) => {
      const tr = el("tr");
      if (r.cor) tr.style.backgroundColor = r.cor;
      tr.append(...r.celulas.map((c) => el("td", null, c)));
      return tr;
    }));
  } catch (e) {
    aviso("detalhe-aviso", "Sem conexão com o painel");
  }
}

function abrirLinha(id) {
  estado.linhaAberta = id;
  estado.soma = null;
  document.getElementById("linhas").hidden = true;
  document.getElementById("detalhe").hidden = false;
  document.getElementById("detalhe-titulo").textContent = "";
  carregarLinha(id);
}

function fecharLinha() {
  estado.linhaAberta = null;
  document.getElementById("detalhe").hidden = true;
  document.getElementById("linhas").hidden = false;
}

document.getElementById("voltar").addEventListener("click", fecharLinha);
conectar();
