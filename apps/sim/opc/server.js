#!/usr/bin/env node
// Simulated "Asuan" line controller: an OPC UA server (security None, anonymous, 127.0.0.1 only)
// publishing the items the station reads and writes, driven by a line-based control channel on
// stdin/stdout and, with --control <port>, on a loopback TCP port. See README.md for the protocol.
"use strict";

const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const readline = require("readline");
const {
    OPCUAServer,
    OPCUACertificateManager,
    Variant,
    DataType,
    StatusCodes,
    MessageSecurityMode,
    SecurityPolicy,
    nodesets,
} = require("node-opcua");

const util = require("util");

const SLOTS = 32;

// node-opcua prints its warnings with console.*: keep them off stdout, which carries replies.
for (const name of ["log", "info", "warn", "debug"])
    console[name] = (...args) => process.stderr.write(util.format(...args) + "\n");

function parseArgs(argv) {
    const opts = { port: 4840, control: 0, prefix: "PLC", pki: "", autoClear: true };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        const next = () => {
            if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
            return argv[++i];
        };
        if (a === "--port") opts.port = Number(next());
        else if (a === "--control") opts.control = Number(next());
        else if (a === "--prefix") opts.prefix = next();
        else if (a === "--pki") opts.pki = next();
        else if (a === "--no-auto-clear") opts.autoClear = false;
        else throw new Error(`unknown option ${a}`);
    }
    if (!Number.isInteger(opts.port) || opts.port <= 0 || opts.port > 65535)
        throw new Error("--port must be 1..65535");
    if (!Number.isInteger(opts.control) || opts.control < 0 || opts.control > 65535)
        throw new Error("--control must be 0..65535");
    return opts;
}

// Controller memory: what the items hold, and every value the station wrote.
class Plc {
    constructor(autoClear) {
        this.autoClear = autoClear;
        this.slots = new Array(SLOTS).fill(null); // Int16 character codes, null = empty
        this.ident = new Variant({ dataType: DataType.Int16, value: 0 });
        this.write = 0;
        this.writes = [];
        this.stamp = new Date();
    }
    touch() {
        this.stamp = new Date();
        if (this.onChange) this.onChange();
    }
    presentBox(text) {
        if (text.length > SLOTS) throw new Error(`box longer than ${SLOTS} characters`);
        for (let i = 0; i < SLOTS; ++i) this.slots[i] = i < text.length ? text.charCodeAt(i) : null;
        this.ident = new Variant({ dataType: DataType.Int16, value: 1 });
        this.touch();
    }
    clear() {
        this.slots.fill(null);
        this.ident = new Variant({ dataType: DataType.Int16, value: 0 });
        this.touch();
    }
    setIdent(kind, text) {
        if (kind === "int") {
            if (!/^-?\d+$/.test(text)) throw new Error("ident int needs an integer");
            this.ident = new Variant({ dataType: DataType.Int16, value: Number(text) });
        } else if (kind === "bool") {
            if (text !== "true" && text !== "false") throw new Error("ident bool needs true|false");
            this.ident = new Variant({ dataType: DataType.Boolean, value: text === "true" });
        } else if (kind === "text") {
            this.ident = new Variant({ dataType: DataType.String, value: text });
        } else if (kind === "empty") {
            this.ident = new Variant({ dataType: DataType.Null });
        } else {
            throw new Error("ident needs int|bool|text|empty");
        }
        this.touch();
    }
    setSlot(index, text) {
        if (!/^\d+$/.test(index) || Number(index) >= SLOTS) throw new Error("bad slot index");
        if (text === "empty") this.slots[Number(index)] = null;
        else if (/^\d+$/.test(text) && Number(text) < 32768) this.slots[Number(index)] = Number(text);
        else throw new Error("slot value must be a character code or empty");
        this.touch();
    }
    stationWrote(value) {
        this.write = value;
        this.writes.push(String(value));
        // A real controller takes its box back once the station reports busy.
        if (this.autoClear && value === 0) this.clear();
        this.touch();
    }
}

// One command line -> one reply line ("ok ..." or "error ...").
function runCommand(plc, line, shutdown) {
    const trimmed = line.trim();
    if (trimmed === "") return null;
    const space = trimmed.indexOf(" ");
    const cmd = space < 0 ? trimmed : trimmed.slice(0, space);
    const rest = space < 0 ? "" : trimmed.slice(space + 1);
    try {
        switch (cmd) {
            case "box":
                plc.presentBox(rest);
                return "ok";
            case "clear":
                plc.clear();
                return "ok";
            case "ident": {
                const sp = rest.indexOf(" ");
                const kind = sp < 0 ? rest : rest.slice(0, sp);
                plc.setIdent(kind, sp < 0 ? "" : rest.slice(sp + 1));
                return "ok";
            }
            case "slot": {
                const [index, value] = rest.split(/\s+/);
                plc.setSlot(index ?? "", value ?? "");
                return "ok";
            }
            case "writes":
                return ("ok " + plc.writes.join(" ")).trimEnd();
            case "forget":
                plc.writes = [];
                return "ok";
            case "ping":
                return "ok";
            case "quit":
                setImmediate(shutdown);
                return "ok";
            default:
                return `error unknown command ${cmd}`;
        }
    } catch (e) {
        return `error ${e.message}`;
    }
}

async function main() {
    const opts = parseArgs(process.argv.slice(2));
    const plc = new Plc(opts.autoClear);

    // The server's own certificate lives in a private folder that goes away with the process.
    const pki = opts.pki || fs.mkdtempSync(path.join(os.tmpdir(), "esteira-sim-opc-"));
    const ownPki = !opts.pki;
    const certificateManager = new OPCUACertificateManager({
        rootFolder: path.join(pki, "pki"),
        automaticallyAcceptUnknownCertificate: true,
    });

    const server = new OPCUAServer({
        port: opts.port,
        host: "127.0.0.1",
        hostname: "127.0.0.1",
        resourcePath: "",
        nodeset_filename: [nodesets.standard],
        securityModes: [MessageSecurityMode.None],
        securityPolicies: [SecurityPolicy.None],
        allowAnonymous: true,
        disableDiscovery: true,
        serverCertificateManager: certificateManager,
        serverInfo: { applicationUri: "urn:esteira:sim:opc", productUri: "esteira-sim-opc" },
        buildInfo: { productName: "esteira-sim-opc", buildNumber: "1" },
    });
    await server.initialize();

    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    const device = ns.addObject({ organizedBy: addressSpace.rootFolder.objects, browseName: opts.prefix });

    // Read items hold plain values, set from the controller memory whenever it changes, so
    // every read sees the latest state.
    const readOnly = { accessLevel: "CurrentRead", userAccessLevel: "CurrentRead" };
    const slotVars = [];
    for (let i = 0; i < SLOTS; ++i) {
        slotVars.push(ns.addVariable({
            componentOf: device,
            nodeId: `s=${opts.prefix}.Read[${i}]`,
            browseName: `Read[${i}]`,
            dataType: "Int16",
            ...readOnly,
        }));
    }
    const identVar = ns.addVariable({
        componentOf: device,
        nodeId: `s=${opts.prefix}.Ident`,
        browseName: "Ident",
        dataType: "BaseDataType",
        ...readOnly,
    });
    ns.addVariable({
        componentOf: device,
        nodeId: `s=${opts.prefix}.Write`,
        browseName: "Write",
        dataType: "Int16",
        accessLevel: "CurrentRead | CurrentWrite",
        userAccessLevel: "CurrentRead | CurrentWrite",
        minimumSamplingInterval: 0,
        value: {
            get: () => new Variant({ dataType: DataType.Int16, value: plc.write }),
            set: (variant) => {
                plc.stationWrote(variant.value);
                return StatusCodes.Good;
            },
        },
    });
    const baseDataType = identVar.dataType;
    const booleanDataType = addressSpace.findDataType("Boolean").nodeId;
    const publish = () => {
        for (let i = 0; i < SLOTS; ++i) {
            const code = plc.slots[i];
            const v = code === null ? new Variant({ dataType: DataType.Null })
                                    : new Variant({ dataType: DataType.Int16, value: code });
            slotVars[i].setValueFromSource(v, StatusCodes.Good, plc.stamp);
        }
        // node-opcua takes a Boolean only on a Boolean variable: the identifier's declared type
        // follows what the controller puts there.
        identVar.dataType = plc.ident.dataType === DataType.Boolean ? booleanDataType : baseDataType;
        identVar.setValueFromSource(plc.ident, StatusCodes.Good, plc.stamp);
    };
    publish();
    plc.onChange = publish;

    let closing = false;
    const controlServers = [];
    const shutdown = async () => {
        if (closing) return;
        closing = true;
        for (const s of controlServers) s.close();
        try {
            await server.shutdown(0);
        } finally {
            if (ownPki) fs.rmSync(pki, { recursive: true, force: true });
            process.exit(0);
        }
    };
    process.on("SIGTERM", shutdown);
    process.on("SIGINT", shutdown);

    await server.start();

    if (opts.control) {
        const control = net.createServer((socket) => {
            const rl = readline.createInterface({ input: socket });
            rl.on("line", (line) => {
                const reply = runCommand(plc, line, shutdown);
                if (reply !== null && !socket.destroyed) socket.write(reply + "\n");
            });
            socket.on("error", () => socket.destroy());
        });
        await new Promise((resolve, reject) => {
            control.once("error", reject);
            control.listen(opts.control, "127.0.0.1", resolve);
        });
        controlServers.push(control);
    }

    const stdinLines = readline.createInterface({ input: process.stdin });
    stdinLines.on("line", (line) => {
        const reply = runCommand(plc, line, shutdown);
        if (reply !== null) process.stdout.write(reply + "\n");
    });
    // Whoever started us is gone: stop with it instead of lingering on the port.
    stdinLines.on("close", () => {
        if (!opts.control) shutdown();
    });

    process.stdout.write(`ready opc.tcp://127.0.0.1:${opts.port}\n`);
}

main().catch((e) => {
    process.stderr.write(`esteira-sim-opc: ${e.message}\n`);
    process.exit(1);
});
