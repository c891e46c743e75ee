declare const __API_BASE__: string;
declare const __TALVEX_CORE_URL__: string;
declare const __MOCK_AUTH__: string;
