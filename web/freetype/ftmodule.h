/*
 * The FreeType modules of the browser's build, in place of the list of all of them: the game's
 * fonts are TrueType (DejaVu Sans Bold and Liberation Sans), which SFML renders anti-aliased and
 * hints with the auto-hinter. Kept in FreeType's own layout.
 */
/* clang-format off */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )

/* EOF */
