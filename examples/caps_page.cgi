#!/usr/bin/perl
# The application behind Apache in the main job: a page that shows the
# request's user agent, the headers the filter added (mod_isapi_filter names
# them in ISAPI_FILTER_HEADERS) and every request header the application
# saw, in the order it saw them. With the query "text" it answers in plain
# text, one HTTP_NAME=value line per header, then the filter's list of
# added headers (REDIRECT_ in front after an internal redirect), for scripts
# and tests; with
# "redirect" it hands the request to "/?text" inside the server (an internal
# redirect, which the filter must not see a second time).
use strict;
use warnings;

# The environment in its own order (Perl's %ENV has none): the headers come
# in the order Apache kept them.
my @environment;
if (open(my $fh, '<', '/proc/self/environ')) {
  local $/;
  @environment = map { [split /=/, $_, 2] } grep { length } split /\0/, <$fh>;
} else {
  @environment = map { [$_, $ENV{$_}] } sort keys %ENV;
}
my @headers = grep { $_->[0] =~ /^HTTP_/ } @environment;

if (($ENV{QUERY_STRING} // '') eq 'redirect') {
  print "Location: /?text\r\n\r\n";
  exit 0;
}
if (($ENV{QUERY_STRING} // '') eq 'text') {
  print "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  print "$_->[0]=", ($_->[1] // ''), "\n" for @headers, grep { $_->[0] =~ /^(REDIRECT_)?ISAPI_FILTER_HEADERS$/ } @environment;
  exit 0;
}

sub html {
  my $text = shift // '';
  $text =~ s/&/&amp;/g;
  $text =~ s/</&lt;/g;
  $text =~ s/>/&gt;/g;
  $text =~ s/"/&quot;/g;
  return $text;
}

sub variable_of {  # X-Caps-Browser -> HTTP_X_CAPS_BROWSER
  my $name = uc shift;
  $name =~ tr/-/_/;
  return "HTTP_$name";
}

sub header_name_of {  # HTTP_USER_AGENT -> User-Agent
  my $name = shift;
  $name =~ s/^HTTP_//;
  return join '-', map { ucfirst lc } split /_/, $name;
}

sub rows {
  return join '', map { "<tr><th>" . html($_->[0]) . "</th><td>" . html($_->[1]) . "</td></tr>\n" } @_;
}

my @added = map { my $v = variable_of($_); [$_, (map { $_->[1] } grep { $_->[0] eq $v } @headers)[0]] }
  split / /, ($ENV{ISAPI_FILTER_HEADERS} // '');
my $user_agent = $ENV{HTTP_USER_AGENT} // '(none sent)';
my %shown = map { variable_of($_->[0]) => 1 } @added;
my @others = map { [header_name_of($_->[0]), $_->[1]] } grep { !$shown{$_->[0]} } @headers;
my $browser = (map { $_->[1] } grep { lc($_->[0]) eq 'x-caps-browser' } @added)[0];

my $added_rows = @added ? rows(@added)
  : '<tr><td colspan="2">The filter added no header to this request.</td></tr>';
my $summary = defined $browser && $browser ne ''
  ? '<p class="summary">Your browser: <strong>' . html($browser) . '</strong></p>' : '';
my $other_rows = rows(@others);
my $user_agent_html = html($user_agent);

print "Content-Type: text/html; charset=utf-8\r\n\r\n";
print <<"PAGE";
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Marvoy: what the filter found</title>
<style>
body { font-family: sans-serif; margin: 2em auto; max-width: 60em; line-height: 1.4; }
table { border-collapse: collapse; width: 100%; margin-bottom: 1.5em; }
th, td { border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
th { background: #f3f3f3; width: 16em; font-weight: normal; font-family: monospace; }
td { font-family: monospace; word-break: break-all; }
.summary { font-size: 1.3em; }
</style>
</head>
<body>
<h1>What the filter found</h1>
$summary
<h2>Your user agent</h2>
<p><code id="user-agent">$user_agent_html</code></p>
<h2>Headers the filter added</h2>
<table id="added">
$added_rows</table>
<h2>The other request headers</h2>
<table id="others">
$other_rows</table>
</body>
</html>
PAGE
