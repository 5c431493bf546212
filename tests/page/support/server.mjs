// A read-only static server for browser tests: serves the repository's web/,
// tests/page/ and node_modules/ folders on the loopback interface, on a port
// the system picks. Anything else, and anything outside those folders, is 404.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repositoryRoot = path.resolve (path.dirname (fileURLToPath (import.meta.url)), "../../..");

const servedFolders = ["web", "tests/page", "node_modules"];

const mimeTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
    ".ttf": "font/ttf",
};

/** The file a request path names, or null when it lies outside the served folders. */
function resolveRequest (root, requestPath)
{
    let decoded;
    try
    {
        decoded = decodeURIComponent (requestPath);
    }
    catch
    {
        return null;
    }
    if (decoded.includes ("\0"))
        return null;
    const file = path.resolve (root, "." + path.posix.normalize ("/" + decoded));
    const allowed = servedFolders.some ((folder) => file.startsWith (path.join (root, folder) + path.sep));
    return allowed ? file : null;
}

/** Listens on a loopback port the system picks; resolves to { url, close }. */
async function listenOnLoopback (server)
{
    await new Promise ((resolve, reject) => {
        server.once ("error", reject);
        server.listen (0, "127.0.0.1", resolve);
    });
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise ((resolve) => server.close (() => resolve())),
    };
}

/**
 * Starts the server; resolves to { url, close }. `url` ends without a slash,
 * so `${url}/tests/page/framework/index.html` is the framework's test page.
 */
export async function startServer (root = repositoryRoot)
{
    const server = createServer (async (request, response) => {
        if (request.method !== "GET" && request.method !== "HEAD")
        {
            response.writeHead (405, { Allow: "GET, HEAD" }).end();
            return;
        }
        const url = new URL (request.url, "http://localhost");
        const file = resolveRequest (root, url.pathname);
        try
        {
            if (file === null || !(await stat (file)).isFile())
                throw new Error ("not served");
            const body = await readFile (file);
            response.writeHead (200, {
                "Content-Type": mimeTypes[path.extname (file).toLowerCase()] || "application/octet-stream",
                "Content-Length": body.length,
                "Cache-Control": "no-store",
            });
            response.end (request.method === "HEAD" ? undefined : body);
        }
        catch
        {
            response.writeHead (404, { "Content-Type": "text/plain" }).end ("not found");
        }
    });

    return listenOnLoopback (server);
}

// What the build embeds as the page, and the version the plug-in reports:
// cmake/OrvoPage.cmake writes both into the build folder (CTest passes the
// file's path in ORVO_PAGE_MANIFEST). The plug-in serves its page flat: the
// files of this list by their names at the root and nothing else, "/" meaning
// index.html, with the theme written over the page's placeholder.
export const manifestPath = process.env.ORVO_PAGE_MANIFEST || path.join (repositoryRoot, "build", "page-manifest.json");

/** { version, files: { name: source path } } as the build wrote it. */
export async function readManifest()
{
    try
    {
        return JSON.parse (await readFile (manifestPath, "utf8"));
    }
    catch (error)
    {
        throw new Error (`The page's list of files is written by the build: configure it first (${manifestPath}: ${error.message})`);
    }
}

const typeOfExtension = {
    ".html": "text/html",
    ".css": "text/css",
    ".js": "application/javascript",
    ".woff2": "font/woff2",
};

const themePlaceholder = "_theme_";
const themeTexts = { dark: "dark   ", light: "light  " };

/**
 * Serves the page as the plug-in does (anything else gets an empty answer). Resolves to { url, close, setTheme }:
 * setTheme ("dark" or "light") replaces the placeholder from the next request
 * on, at the page's length; setTheme (null) serves it untouched, as a page
 * with no theme class.
 */
export async function startPageServer()
{
    const { files } = await readManifest();
    let theme = "light";
    const server = createServer (async (request, response) => {
        const name = new URL (request.url, "http://localhost").pathname.replace (/^\//, "") || "index.html";
        const source = Object.hasOwn (files, name) ? files[name] : null;
        if (request.method !== "GET")
        {
            response.writeHead (405, { Allow: "GET" }).end();
            return;
        }
        if (source === null)
        {
            // As the plug-in answers a name it does not serve: no bytes, no type.
            response.writeHead (200, { "Content-Length": 0 }).end();
            return;
        }
        let body;
        try
        {
            body = await readFile (source);
        }
        catch
        {
            response.writeHead (404, { "Content-Type": "text/plain" }).end ("not installed: run scripts/install-deps.sh");
            return;
        }
        if (name === "index.html" && theme !== null)
        {
            const at = body.indexOf (themePlaceholder);
            if (at >= 0)
                body.write (themeTexts[theme], at, "latin1");
        }
        const type = typeOfExtension[path.extname (name)] ?? "";
        response.writeHead (200, { "Content-Type": type, "Content-Length": body.length, "Cache-Control": "no-store" });
        response.end (body);
    });

    return { ...(await listenOnLoopback (server)), setTheme: (name) => { theme = name; } };
}
