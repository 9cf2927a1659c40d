// The host of the release feed, named in the update dialog's hint: the one the core's updater reads,
// taken from the application configuration when the page is built.
import { updater } from "../../../config/vellum-quills.json";

export const UPDATE_FEED_HOST = new URL(updater.endpoint).hostname;
