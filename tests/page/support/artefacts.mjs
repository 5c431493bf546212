// Where tests leave screenshots: the build folder's test-artefacts/ (CTest
// passes it in ORVO_TEST_ARTEFACTS), never the source tree.
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { repositoryRoot } from "./server.mjs";

export const artefactFolder = process.env.ORVO_TEST_ARTEFACTS || path.join (repositoryRoot, "build", "test-artefacts");

/** Saves a full-page screenshot as <name>.png in the artefact folder; returns its path. */
export async function saveScreenshot (page, name, options = {})
{
    await mkdir (artefactFolder, { recursive: true });
    const file = path.join (artefactFolder, `${name}.png`);
    await page.screenshot ({ path: file, fullPage: true, animations: "disabled", ...options });
    return file;
}
